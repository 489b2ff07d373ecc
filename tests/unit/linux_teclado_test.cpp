#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes_dos.hpp"
#include "casos.hpp"
#include "consola/linux/teclado.hpp"

namespace {

using consola::Teclado;

// One row of the table. How the bytes are cut into trozos matters, because the decoder has to give
// the same keys when a sequence or a UTF-8 character is split between two reads.
struct Caso {
    const char* nombre;
    std::vector<std::string> trozos;  // what the terminal sent, read by read
    bool expira;                      // no more bytes came within the ESC wait
    std::string dos;                  // the DOS key bytes the program gets
};

namespace scan = pantalla::scan;
namespace teclas = pantalla::teclas;

using prueba::dos;
using prueba::ext;

// The ranges include both ends and rely on consecutive codes within a keyboard row: alt_q + 8 is
// Alt+O and alt_z + 6 is Alt+M. The Down, Page Down and Insert codes are not named because they
// lie between End and Delete. The other cursor keys are compared singly, since their codes have
// gaps between them that belong to no extended key.
bool scan_de_pc(int s) {
    auto entre = [s](int desde, int hasta) { return s >= desde && s <= hasta; };
    return s == scan::ctrl_arroba || s == scan::shift_tab || entre(scan::alt_q, scan::alt_q + 9) ||
           entre(scan::alt_a, scan::alt_a + 8) || entre(scan::alt_z, scan::alt_z + 6) ||
           entre(scan::f1, scan::f10) || s == scan::inicio || s == scan::arriba ||
           s == scan::re_pag || s == scan::izquierda || s == scan::derecha ||
           entre(scan::fin, scan::suprimir) || entre(scan::alt_1, scan::alt_0) || s == scan::f11 ||
           s == scan::f12;
}

// The keys that `trozos` give, read one after another, as DOS bytes; with `expira`, then what
// the decoder gives when no more bytes come.
std::string decodificar(Teclado& t, const std::vector<std::string>& trozos, bool expira) {
    std::string obtenido;
    for (const std::string& trozo : trozos) obtenido += consola::bytes_dos(t.alimentar(trozo));
    if (expira) obtenido += consola::bytes_dos(t.expirar());
    return obtenido;
}

class Teclas : public ::testing::TestWithParam<Caso> {};

TEST_P(Teclas, SeDecodificanComoEnUnPc) {
    const Caso& c = GetParam();
    Teclado t;
    EXPECT_EQ(decodificar(t, c.trozos, c.expira), c.dos);
    EXPECT_FALSE(t.pendiente());
}

INSTANTIATE_TEST_SUITE_P(
    Teclado, Teclas,
    ::testing::Values(
        Caso{"letras_y_digitos", {"aZ9 "}, false, "aZ9 "},
        Caso{"enter_cr", {"\r"}, false, dos({teclas::enter})},
        Caso{"enter_lf", {"\n"}, false, dos({teclas::enter})},
        Caso{"cr_lf_es_un_enter", {"\r\n"}, false, dos({teclas::enter})},
        Caso{"cr_lf_partido_es_un_enter", {"\r", "\n"}, false, dos({teclas::enter})},
        Caso{"enter_del_teclado_numerico", {"\x1bOM"}, false, dos({teclas::enter})},
        Caso{"dos_cr_son_dos_enter", {"\r\r\n"}, false, dos({teclas::enter, teclas::enter})},
        Caso{"lf_lf_son_dos_enter", {"\n\n"}, false, dos({teclas::enter, teclas::enter})},
        Caso{
            "backspace_del_y_bs", {"\x7f\x08"}, false, dos({teclas::retroceso, teclas::retroceso})},
        Caso{"tab", {"\t"}, false, dos({teclas::tabulador})},
        Caso{"ctrl_c", {"\x03"}, false, dos({teclas::ctrl_c})},
        Caso{"ctrl_arroba", {std::string(1, '\0')}, false, ext(scan::ctrl_arroba)},
        Caso{"flechas_csi",
             {"\x1b[A\x1b[B\x1b[D\x1b[C"},
             false,
             ext(scan::arriba) + ext(scan::abajo) + ext(scan::izquierda) + ext(scan::derecha)},
        Caso{"flechas_ss3",
             {"\x1bOA\x1bOB\x1bOD\x1bOC"},
             false,
             ext(scan::arriba) + ext(scan::abajo) + ext(scan::izquierda) + ext(scan::derecha)},
        Caso{"flecha_con_ctrl", {"\x1b[1;5A"}, false, ext(scan::arriba)},
        Caso{"inicio_fin",
             {"\x1b[H\x1b[F\x1bOH\x1bOF"},
             false,
             ext(scan::inicio) + ext(scan::fin) + ext(scan::inicio) + ext(scan::fin)},
        Caso{"inicio_fin_vt",
             {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~"},
             false,
             ext(scan::inicio) + ext(scan::fin) + ext(scan::inicio) + ext(scan::fin)},
        Caso{"paginas_ins_supr",
             {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~"},
             false,
             ext(scan::re_pag) + ext(scan::av_pag) + ext(scan::insertar) + ext(scan::suprimir)},
        Caso{"supr_con_modificador", {"\x1b[3;2~"}, false, ext(scan::suprimir)},
        Caso{"f1_f4_ss3",
             {"\x1bOP\x1bOQ\x1bOR\x1bOS"},
             false,
             ext(scan::f1) + ext(scan::f1 + 1) + ext(scan::f1 + 2) + ext(scan::f1 + 3)},
        Caso{"f1_f5_csi",
             {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"},
             false,
             ext(scan::f1) + ext(scan::f1 + 1) + ext(scan::f1 + 2) + ext(scan::f1 + 3) +
                 ext(scan::f1 + 4)},
        Caso{"f6_f10",
             {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
             false,
             ext(scan::f6) + ext(scan::f6 + 1) + ext(scan::f6 + 2) + ext(scan::f6 + 3) +
                 ext(scan::f10)},
        Caso{"f11_f12", {"\x1b[23~\x1b[24~"}, false, ext(scan::f11) + ext(scan::f12)},
        Caso{"f1_consola_linux", {"\x1b[[A\x1b[[E"}, false, ext(scan::f1) + ext(scan::f1 + 4)},
        Caso{"esc_solo_tras_la_espera", {"\x1b"}, true, dos({teclas::esc})},
        Caso{"esc_seguido_de_enter", {"\x1b\r"}, false, dos({teclas::esc, teclas::enter})},
        Caso{"esc_dos_veces", {"\x1b\x1b"}, true, dos({teclas::esc, teclas::esc})},
        Caso{"alt_n_alt_m_alt_q",
             {"\x1bn\x1bM\x1bq"},
             false,
             ext(scan::alt_n) + ext(scan::alt_z + 6) + ext(scan::alt_q)},
        Caso{"alt_o_tras_la_espera", {"\x1bO"}, true, ext(scan::alt_q + 8)},
        Caso{"alt_1_alt_0",
             {"\x1b"
              "1\x1b"
              "0"},
             false,
             ext(scan::alt_1) + ext(scan::alt_0)},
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
        Caso{"secuencia_partida", {"\x1b", "[", "1;5", "B"}, false, ext(scan::abajo)},
        Caso{"secuencia_desconocida_se_traga", {"\x1b[?1;2cx\x1b[200~y\x1b[Iz"}, false, "xyz"},
        Caso{"ss3_desconocida_se_traga", {"\x1bOxk"}, false, "k"},
        Caso{"csi_a_medias_tras_la_espera", {"\x1b[12"}, true, ""},
        Caso{"control_corta_la_secuencia", {"\x1b[1\x03"}, false, dos({teclas::ctrl_c})},
        Caso{"parametros_largos_se_tragan",
             {"\x1b[" + std::string(100, '1') + "~" + "k"},
             false,
             "k"}),
    prueba::por_nombre);

TEST(Teclado, UnEscSoloQuedaPendienteHastaQueVenceLaEspera) {
    Teclado t;
    EXPECT_TRUE(t.alimentar("\x1b").empty());
    EXPECT_TRUE(t.pendiente());
    // The bracket could still begin a longer sequence, so neither Esc nor a plain bracket may come
    // out yet.
    EXPECT_EQ(consola::bytes_dos(t.alimentar("[")), "");
    EXPECT_EQ(consola::bytes_dos(t.alimentar("A")), ext(scan::arriba));
    EXPECT_FALSE(t.pendiente());
    // With the arrow already delivered, a late end of the wait must not add an Esc key.
    EXPECT_TRUE(t.expirar().empty());
}

// In an 8-bit set each byte is a character of its own, read as its CP850 code; a C1 byte is
// none (0x9B starts no sequence) and does not cut the keys around it.
TEST(Teclado, EnUnJuegoDeOchoBitsCadaByteEsUnCaracter) {
    texto::JuegoDeCaracteres latin9 = texto::JuegoDeCaracteres::de_codigo("ISO-8859-15");
    Teclado t(latin9);
    std::string obtenido =
        consola::bytes_dos(t.alimentar("\xE1\x9B"
                                       "A\xD1\xC3\xB1\x1b[A"));
    EXPECT_EQ(obtenido,
              "\xA0"
              "A\xA5\xC7\xF1" +
                  ext(scan::arriba));  // C3 B1 is Ã± here
    EXPECT_FALSE(t.pendiente());
}

struct Multibyte {
    const char* nombre;
    const char* juego;
    std::vector<std::string> trozos;  // what the terminal sent, read by read
    bool expira;
    std::string dos;
};

class TeclasMultibyte : public ::testing::TestWithParam<Multibyte> {};

// In GB18030, GBK and Big5 a character's trail bytes can be ASCII ("ñ" is 81 30 8A 39 in
// GB18030): taken byte by byte, "ñ" typed into the hours gave the digits 09. One character is
// one key, its CP850 code ('?' where CP850 lacks it), wherever the reads cut it.
TEST_P(TeclasMultibyte, UnCaracterEsUnaTeclaComoElJuegoLoLee) {
    const Multibyte& c = GetParam();
    texto::JuegoDeCaracteres juego = texto::JuegoDeCaracteres::de_codigo(c.juego);
    Teclado t(juego);
    EXPECT_EQ(decodificar(t, c.trozos, c.expira), c.dos);
    EXPECT_FALSE(t.pendiente());
}

INSTANTIATE_TEST_SUITE_P(
    Teclado, TeclasMultibyte,
    ::testing::Values(
        Multibyte{"gb18030_enye_de_cuatro_bytes", "GB18030", {"\x81\x30\x8A\x39"}, false, "\xA4"},
        Multibyte{
            "gb18030_equipo_con_enye", "GB18030", {"pc\x81\x30\x8A\x39\r"}, false, "pc\xA4\r"},
        Multibyte{"gb18030_enye_partida_entre_lecturas",
                  "GB18030",
                  {"\x81\x30", "\x8A", "\x39"},
                  false,
                  "\xA4"},
        Multibyte{"gb18030_a_acentuada_de_dos_bytes", "GB18030", {"\xA8\xA2"}, false, "\xA0"},
        Multibyte{"gb18030_han_que_cp850_no_tiene", "GB18030", {"\xD6\xD0z"}, false, "?z"},
        Multibyte{"gb18030_inicio_sin_resto_tras_la_espera", "GB18030", {"\x81\x30"}, true, ""},
        Multibyte{"gb18030_inicio_cortado_por_enter", "GB18030", {"\x81\r"}, false, "\r"},
        Multibyte{"gb18030_inicio_cortado_por_una_flecha",
                  "GB18030",
                  {"\x81\x30\x1b[A"},
                  false,
                  ext(scan::arriba)},
        Multibyte{"gbk_segundo_byte_arroba", "GBK", {"\x81@z"}, false, "?z"},
        Multibyte{"gbk_e_acentuada", "GBK", {"\xA8\xA6"}, false, "\x82"},
        Multibyte{"big5_segundo_byte_arroba", "BIG5", {"\xA4@z"}, false, "?z"},
        Multibyte{"big5_inicio_cortado_por_un_digito", "BIG5", {"\xA4", "7"}, false, "7"},
        Multibyte{"euc_jp_un_caracter_es_una_tecla", "EUC-JP", {"\xA4\xA2z"}, false, "?z"}),
    prueba::por_nombre);

// Whatever arrives, only whole keys come out: a character, or an extended key whose scan code
// a PC keyboard has (a stray 0 would make the program take the next key for a scan code).
TEST(Teclado, CualquierEntradaDaSoloTeclasEnteras) {
    unsigned estado = 12345;
    auto azar = [&estado] {
        estado = estado * 1103515245u + 12345u;
        return (estado >> 16) & 0x7FFF;
    };
    static const std::string piezas[] = {"\x1b", "[",  "O",  "1",    ";", "5", "~", "A",   "\xc3",
                                         "\xb1", "\r", "\n", "\x7f", "z", "P", "[", "\x03"};
    Teclado t;
    for (int i = 0; i < 20000; ++i) {
        std::string trozo;
        for (unsigned n = azar() % 6; n > 0; --n) trozo += piezas[azar() % std::size(piezas)];
        std::vector<pantalla::Tecla> teclas = t.alimentar(trozo);
        if (azar() % 4 == 0) {
            auto mas = t.expirar();
            teclas.insert(teclas.end(), mas.begin(), mas.end());
        }
        for (const pantalla::Tecla& k : teclas) {
            if (k.extendida)
                ASSERT_TRUE(scan_de_pc(k.codigo)) << k.codigo;
            else
                ASSERT_TRUE(k.codigo > 0 && k.codigo <= 255) << k.codigo;
        }
    }
}

}  // namespace
