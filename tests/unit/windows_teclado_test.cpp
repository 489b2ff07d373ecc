/*
 * Feeds made-up console key events to consola_windows::traducir and compares the DOS key bytes
 * that come out with the expected ones. Each case is a list of events in order plus one byte
 * string, and a single parameterised test runs them all. The helpers at the top build the events,
 * so that a case states only the fields that matter to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes_dos.hpp"
#include "casos.hpp"
#include "consola_windows/teclado.hpp"

namespace {

using consola_windows::EventoTecla;
namespace vk = consola_windows::vk;
namespace modificador = consola_windows::modificador;

// The aggregate is filled by position, with the scan code before the character although the
// parameters come the other way round. Reordering EventoTecla's members would therefore change
// what these helpers build.
EventoTecla pulsada(std::uint16_t tecla_virtual, char16_t caracter = 0, std::uint32_t mods = 0,
                    std::uint16_t scan_pc = 0) {
    return {true, 1, tecla_virtual, scan_pc, caracter, mods};
}

// A release with no character must type nothing. The character matters for Alt, whose release
// delivers the one composed on the keypad.
EventoTecla soltada(std::uint16_t tecla_virtual, char16_t caracter = 0) {
    return {false, 1, tecla_virtual, 0, caracter, 0};
}

EventoTecla repetida(EventoTecla e, std::uint16_t veces) {
    e.repeticiones = veces;
    return e;
}

struct Caso {
    const char* nombre;
    std::vector<EventoTecla> eventos;
    std::string dos;  // the DOS key bytes the program gets
};

namespace scan = pantalla::scan;
namespace teclas = pantalla::teclas;

using prueba::dos;
using prueba::ext;

class TeclasWindows : public ::testing::TestWithParam<Caso> {};

TEST_P(TeclasWindows, SeTraducenComoEnUnPc) {
    std::string obtenido;
    for (const EventoTecla& e : GetParam().eventos) {
        for (const pantalla::Tecla& t : consola_windows::traducir(e)) {
            // An extended key is a zero byte followed by its code, so the result can hold zeros in
            // the middle. std::string compares them by length, where a C string would stop at the
            // first.
            if (t.extendida) obtenido.push_back('\0');
            obtenido.push_back(static_cast<char>(t.codigo));
        }
    }
    // Comparing once, after the last event, also catches a byte typed by an event that should have
    // given none, such as a release.
    EXPECT_EQ(obtenido, GetParam().dos);
}

// Both bits together make AltGr; right Alt without Ctrl still counts as plain Alt, as the Alt+Q
// case checks.
constexpr std::uint32_t altgr = modificador::ctrl_izquierda | modificador::alt_derecha;
// The keypad digits follow one another from 0x60 for 0, so these are 1, 6 and 4: Alt+164 is 0xA4,
// the CP850 code of ñ.
constexpr std::uint16_t vk_control = 0x11, vk_mayusculas = 0x10, vk_teclado_1 = 0x61,
                        vk_teclado_6 = 0x66, vk_teclado_4 = 0x64;

// Some cases guard against near misses. '♥' is the CP850 glyph of code 3, which would arrive as
// Ctrl+C if glyphs were mapped back to control codes, so '?' is expected. 0xD83D and 0xDE00 are
// the two halves of one surrogate pair and must give one '?', not two. A repeat count of 0 still
// types the key once.
INSTANTIATE_TEST_SUITE_P(
    Windows, TeclasWindows,
    ::testing::Values(
        Caso{"letra_y_su_suelta", {pulsada('A', u'a'), soltada('A', u'a')}, "a"},
        Caso{"enter_esc_tab_retroceso_ctrl_c",
             {pulsada(0x0D, u'\r'), pulsada(0x1B, 0x1B), pulsada(0x09, u'\t'), pulsada(0x08, 8),
              pulsada('C', 3, modificador::ctrl_izquierda)},
             dos({teclas::enter, teclas::esc, teclas::tabulador, teclas::retroceso,
                  teclas::ctrl_c})},
        Caso{
            "flechas",
            {pulsada(vk::arriba), pulsada(vk::abajo), pulsada(vk::izquierda), pulsada(vk::derecha)},
            ext(scan::arriba) + ext(scan::abajo) + ext(scan::izquierda) + ext(scan::derecha)},
        Caso{"edicion",
             {pulsada(vk::inicio), pulsada(vk::fin), pulsada(vk::re_pag), pulsada(vk::av_pag),
              pulsada(vk::insertar), pulsada(vk::suprimir)},
             ext(scan::inicio) + ext(scan::fin) + ext(scan::re_pag) + ext(scan::av_pag) +
                 ext(scan::insertar) + ext(scan::suprimir)},
        Caso{"f1_f10_f11_f12",
             {pulsada(vk::f1), pulsada(vk::f1 + 4), pulsada(vk::f10), pulsada(vk::f11),
              pulsada(vk::f12)},
             ext(scan::f1) + ext(scan::f1 + 4) + ext(scan::f10) + ext(scan::f11) + ext(scan::f12)},
        Caso{"modificadores_solos_no_teclean",
             {pulsada(vk_mayusculas), pulsada(vk_control), pulsada(vk::alt)},
             ""},
        // The console reports each key's PC scan code, and Alt+letter is that code.
        Caso{"alt_letra_es_su_scan",
             {pulsada('N', u'n', modificador::alt_izquierda, scan::alt_n),
              pulsada('Q', u'q', modificador::alt_derecha, scan::alt_q)},
             ext(scan::alt_n) + ext(scan::alt_q)},
        // AltGr comes as Ctrl+Alt: on a Spanish keyboard AltGr+Q types '@', not Alt+Q.
        Caso{"altgr_teclea_su_caracter", {pulsada('Q', u'@', altgr, scan::alt_q)}, "@"},
        // Alt held, 1 6 4 on the keypad: nothing until Alt is released, which brings the ñ.
        Caso{"alt_y_teclado_numerico_al_soltar_alt",
             {pulsada(vk::alt, 0, modificador::alt_izquierda),
              pulsada(vk_teclado_1, 0, modificador::alt_izquierda), soltada(vk_teclado_1),
              pulsada(vk_teclado_6, 0, modificador::alt_izquierda), soltada(vk_teclado_6),
              pulsada(vk_teclado_4, 0, modificador::alt_izquierda), soltada(vk_teclado_4),
              soltada(vk::alt, u'ñ')},
             dos({0xA4})},
        Caso{"soltar_alt_sin_componer_no_teclea", {soltada(vk::alt)}, ""},
        Caso{"repeticiones",
             {repetida(pulsada('X', u'x'), 3), repetida(pulsada(vk::abajo), 2)},
             dos({'x', 'x', 'x'}) + ext(scan::abajo) + ext(scan::abajo)},
        Caso{"repeticion_cero_es_una", {repetida(pulsada('X', u'x'), 0)}, "x"},
        Caso{"acentos_en_cp850", {pulsada(0xDE, u'á'), pulsada(0xBA, u'Ñ')}, dos({0xA0, 0xA5})},
        Caso{"sin_codigo_cp850", {pulsada(0, u'€')}, "?"},
        Caso{"glifo_de_control_no_es_control", {pulsada(0, u'♥')}, "?"},
        Caso{"fuera_del_plano_basico_es_uno", {pulsada(0, 0xD83D), pulsada(0, 0xDE00)}, "?"}),
    prueba::por_nombre);

}  // namespace
