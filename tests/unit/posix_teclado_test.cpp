/*
 * Checks the decoder that turns terminal input bytes into the key bytes a DOS program reads.
 * Chunks go in through alimentar, which returns the keys completed so far and keeps an unfinished
 * sequence for the next call; expirar stands for the end of the wait and settles what is left. A
 * table covers single keys and sequences, whole or split, then one test follows a lone ESC step by
 * step, and the last feeds long pseudo-random input and checks only that every key is well formed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casos.hpp"
#include "consola/posix/teclado.hpp"

namespace {

using consola::Teclado;

struct Caso {
    const char* nombre;
    std::vector<std::string> trozos;  // what the terminal sent, read by read
    bool expira;                      // no more bytes came within the ESC wait
    std::string dos;                  // the DOS key bytes the program gets
};

// Builds the string byte by byte because extended keys start with 0, which would end a string made
// from a literal.
std::string dos(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

// The scan codes an extended key may carry. The table below shows several of them: 59 to 68 are F1
// to F10, 120 and 129 are Alt+1 and Alt+0, and 133 and 134 are F11 and F12. Gaps such as 74, 76
// and 78 are rejected on purpose, so a wrong code does not pass for a neighbour.
bool scan_de_pc(int s) {
    return s == 3 || s == 15 || (s >= 16 && s <= 25) || (s >= 30 && s <= 38) ||
           (s >= 44 && s <= 50) || (s >= 59 && s <= 68) || s == 71 || s == 72 || s == 73 ||
           s == 75 || s == 77 || (s >= 79 && s <= 83) || (s >= 120 && s <= 129) || s == 133 ||
           s == 134;
}

class Teclas : public ::testing::TestWithParam<Caso> {};

TEST_P(Teclas, SeDecodificanComoEnUnPc) {
    const Caso& c = GetParam();
    // One decoder takes all the chunks of a case, so a sequence split between reads must survive
    // from call to call.
    Teclado t;
    std::string obtenido;
    for (const std::string& trozo : c.trozos) obtenido += consola::bytes_dos(t.alimentar(trozo));
    if (c.expira) obtenido += consola::bytes_dos(t.expirar());
    EXPECT_EQ(obtenido, c.dos);
    // Nothing may stay pending: a leftover byte would be joined to the user's next key.
    EXPECT_FALSE(t.pendiente());
}

// An extended key is 0 and then its scan code, so the up arrow gives 0, 72. LF right after CR is
// swallowed, even in another read, so "\r\r\n" is two Enters and not three. ESC O may be Alt+O or
// the start of a function key, so only the wait settles it. The heart must give "?", since its
// glyph code is 3, the same as Ctrl+C. Broken UTF-8 and unknown sequences vanish without eating
// the character after them. Literals are split after some escapes because "\x1b1" would read the 1
// as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Teclado, Teclas,
    ::testing::Values(
        Caso{"letras_y_digitos", {"aZ9 "}, false, "aZ9 "},
        Caso{"enter_cr", {"\r"}, false, dos({13})}, Caso{"enter_lf", {"\n"}, false, dos({13})},
        Caso{"cr_lf_es_un_enter", {"\r\n"}, false, dos({13})},
        Caso{"cr_lf_partido_es_un_enter", {"\r", "\n"}, false, dos({13})},
        Caso{"dos_cr_son_dos_enter", {"\r\r\n"}, false, dos({13, 13})},
        Caso{"lf_lf_son_dos_enter", {"\n\n"}, false, dos({13, 13})},
        Caso{"backspace_del_y_bs", {"\x7f\x08"}, false, dos({8, 8})},
        Caso{"tab", {"\t"}, false, dos({9})}, Caso{"ctrl_c", {"\x03"}, false, dos({3})},
        Caso{"ctrl_arroba", {std::string(1, '\0')}, false, dos({0, 3})},
        Caso{"flechas_csi", {"\x1b[A\x1b[B\x1b[D\x1b[C"}, false, dos({0, 72, 0, 80, 0, 75, 0, 77})},
        Caso{"flechas_ss3", {"\x1bOA\x1bOB\x1bOD\x1bOC"}, false, dos({0, 72, 0, 80, 0, 75, 0, 77})},
        Caso{"flecha_con_ctrl", {"\x1b[1;5A"}, false, dos({0, 72})},
        Caso{"inicio_fin", {"\x1b[H\x1b[F\x1bOH\x1bOF"}, false, dos({0, 71, 0, 79, 0, 71, 0, 79})},
        Caso{"inicio_fin_vt",
             {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~"},
             false,
             dos({0, 71, 0, 79, 0, 71, 0, 79})},
        Caso{"paginas_ins_supr",
             {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~"},
             false,
             dos({0, 73, 0, 81, 0, 82, 0, 83})},
        Caso{"supr_con_modificador", {"\x1b[3;2~"}, false, dos({0, 83})},
        Caso{"f1_f4_ss3", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, false, dos({0, 59, 0, 60, 0, 61, 0, 62})},
        Caso{"f1_f5_csi",
             {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"},
             false,
             dos({0, 59, 0, 60, 0, 61, 0, 62, 0, 63})},
        Caso{"f6_f10",
             {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
             false,
             dos({0, 64, 0, 65, 0, 66, 0, 67, 0, 68})},
        Caso{"f11_f12", {"\x1b[23~\x1b[24~"}, false, dos({0, 133, 0, 134})},
        Caso{"f1_consola_linux", {"\x1b[[A\x1b[[E"}, false, dos({0, 59, 0, 63})},
        Caso{"esc_solo_tras_la_espera", {"\x1b"}, true, dos({27})},
        Caso{"esc_seguido_de_enter", {"\x1b\r"}, false, dos({27, 13})},
        Caso{"esc_dos_veces", {"\x1b\x1b"}, true, dos({27, 27})},
        Caso{"alt_n_alt_m_alt_q", {"\x1bn\x1bM\x1bq"}, false, dos({0, 49, 0, 50, 0, 16})},
        Caso{"alt_o_tras_la_espera", {"\x1bO"}, true, dos({0, 24})},
        Caso{"alt_1_alt_0",
             {"\x1b"
              "1\x1b"
              "0"},
             false,
             dos({0, 120, 0, 129})},
        Caso{"enie_utf8", {"\xc3\xb1"}, false, dos({0xA4})},
        Caso{"acentos_y_marcas", {"\xc3\xa1\xc3\x91\xc2\xbf"}, false, dos({0xA0, 0xA5, 0xA8})},
        Caso{"utf8_partido", {"\xc3", "\xb1"}, false, dos({0xA4})},
        Caso{"euro_sin_codigo", {"\xe2\x82\xac"}, false, "?"},
        Caso{"glifo_de_control_no_es_control", {"\xe2\x98\xba"}, false, "?"},
        Caso{"corazon_no_es_ctrl_c", {"\xe2\x99\xa5"}, false, "?"},
        Caso{"utf8_sobrelargo_se_pierde",
             {"\xc0\xaf\xe0\x80\xaf"
              "x"},
             false,
             "x"},
        Caso{"utf8_cortado_se_pierde",
             {"\xc3"
              "a"},
             false,
             "a"},
        Caso{"utf8_cortado_por_la_espera", {"\xe2\x82"}, true, ""},
        Caso{"byte_suelto_se_pierde",
             {"\x80\xff"
              "b"},
             false,
             "b"},
        Caso{"secuencia_partida", {"\x1b", "[", "1;5", "B"}, false, dos({0, 80})},
        Caso{"secuencia_desconocida_se_traga", {"\x1b[?1;2cx\x1b[200~y\x1b[Iz"}, false, "xyz"},
        Caso{"ss3_desconocida_se_traga", {"\x1bOxk"}, false, "k"},
        Caso{"csi_a_medias_tras_la_espera", {"\x1b[12"}, true, ""},
        Caso{"control_corta_la_secuencia", {"\x1b[1\x03"}, false, dos({3})},
        Caso{"parametros_largos_se_tragan",
             {"\x1b[" + std::string(100, '1') + "~" + "k"},
             false,
             "k"}),
    prueba::por_nombre);

// ESC, "[" and "A" arrive one at a time: the first two give no key and the third completes 0, 72.
// With nothing pending, expirar must give nothing, or a late timeout would invent a key.
TEST(Teclado, UnEscSoloQuedaPendienteHastaQueVenceLaEspera) {
    Teclado t;
    EXPECT_TRUE(t.alimentar("\x1b").empty());
    EXPECT_TRUE(t.pendiente());
    EXPECT_EQ(consola::bytes_dos(t.alimentar("[")), "");
    EXPECT_EQ(consola::bytes_dos(t.alimentar("A")), dos({0, 72}));
    EXPECT_FALSE(t.pendiente());
    EXPECT_TRUE(t.expirar().empty());
}

// Whatever arrives, only whole keys come out: a character, or an extended key whose scan code
// a PC keyboard has (a stray 0 would make the program take the next key for a scan code).
TEST(Teclado, CualquierEntradaDaSoloTeclasEnteras) {
    // A fixed seed makes each run the same, so a failure can be repeated.
    unsigned estado = 12345;
    // A linear congruential generator on unsigned arithmetic, where overflow wraps by definition.
    // It returns bits 16 to 30, because the lowest bits of such a generator repeat after very
    // short cycles.
    auto azar = [&estado] {
        estado = estado * 1103515245u + 12345u;
        return (estado >> 16) & 0x7FFF;
    };
    // Pieces that start, continue, end or break a sequence, plus the two halves of a UTF-8 letter,
    // so that random joins reach the decoder's intermediate states often.
    static const std::string piezas[] = {"\x1b", "[",  "O",  "1",    ";", "5", "~", "A",   "\xc3",
                                         "\xb1", "\r", "\n", "\x7f", "z", "P", "[", "\x03"};
    // Kept for the whole loop, so a sequence cut in one round goes on in the next.
    Teclado t;
    for (int i = 0; i < 20000; ++i) {
        std::string trozo;
        // The count is drawn once, from 0 to 5, so empty reads are tried too.
        for (unsigned n = azar() % 6; n > 0; --n) trozo += piezas[azar() % std::size(piezas)];
        std::vector<consola::Tecla> teclas = t.alimentar(trozo);
        // The wait runs out in about one round of four, which leaves the others to carry their
        // unfinished state forward.
        if (azar() % 4 == 0) {
            auto mas = t.expirar();
            teclas.insert(teclas.end(), mas.begin(), mas.end());
        }
        for (const consola::Tecla& k : teclas) {
            // The two kinds have separate ranges: code 3 is valid either way, as Ctrl+C when plain
            // and as Ctrl+@ when extended, but a plain 0 fails.
            if (k.extendida)
                ASSERT_TRUE(scan_de_pc(k.codigo)) << k.codigo;
            else
                ASSERT_TRUE(k.codigo > 0 && k.codigo <= 255) << k.codigo;
        }
    }
}

}  // namespace
