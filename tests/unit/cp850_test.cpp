/*
 * Checks the UTF-8 reader and the conversions between UTF-8 and CP850. A table of byte sequences
 * fixes what the reader reports for complete, cut and invalid input, and a round trip ties it to
 * the encoder. The CP850 tests then separate two views of the low codes: in a screen cell they are
 * glyphs, while in typed or printed text they are controls.
 */
#include "texto/cp850.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "casos.hpp"
#include "texto/utf8.hpp"

namespace {

using texto::CaracterUtf8;
using Estado = CaracterUtf8::Estado;

struct CasoUtf8 {
    const char* nombre;
    std::string_view bytes;
    Estado estado;
    char32_t punto;  // when complete
    std::size_t largo;
};

class Utf8 : public ::testing::TestWithParam<CasoUtf8> {};

TEST_P(Utf8, SeLeeComprobado) {
    const CasoUtf8& l = GetParam();
    CaracterUtf8 c = texto::leer_utf8(l.bytes);
    EXPECT_EQ(c.estado, l.estado);
    EXPECT_EQ(c.largo, l.largo);
    if (l.estado == Estado::completo) {
        EXPECT_EQ(c.punto, l.punto);
    }
}

// The length says how far to advance. A cut sequence counts the bytes present, and a wrong
// continuation counts only the good prefix, so in roto_tras_dos reading resumes at 'a'. Decoded
// blindly, sustituto would be U+D800 and mas_alla_de_unicode 0x110000. The split literal stops the
// compiler from taking 'a' as another digit of \x98.
INSTANTIATE_TEST_SUITE_P(
    Utf8, Utf8,
    ::testing::Values(
        CasoUtf8{"ascii", "a\xc3", Estado::completo, U'a', 1},
        CasoUtf8{"dos_bytes", "\xc3\xb1x", Estado::completo, U'ñ', 2},
        CasoUtf8{"tres_bytes", "\xe2\x98\xba", Estado::completo, U'☺', 3},
        CasoUtf8{"cuatro_bytes", "\xf0\x9f\x98\x80", Estado::completo, U'\U0001F600', 4},
        CasoUtf8{"mayor_valido", "\xf4\x8f\xbf\xbf", Estado::completo, U'\U0010FFFF', 4},
        CasoUtf8{"cortado", "\xe2\x98", Estado::incompleto, 0, 2},
        CasoUtf8{"vacio", "", Estado::incompleto, 0, 0},
        CasoUtf8{"continuacion_suelta", "\x80", Estado::invalido, 0, 1},
        CasoUtf8{"byte_nunca_usado", "\xff", Estado::invalido, 0, 1},
        CasoUtf8{"sobrelargo_de_dos", "\xc0\x80", Estado::invalido, 0, 1},
        CasoUtf8{"sobrelargo_de_tres", "\xe0\x80\x80", Estado::invalido, 0, 1},
        CasoUtf8{"sobrelargo_de_cuatro", "\xf0\x80\x80\x80", Estado::invalido, 0, 1},
        CasoUtf8{"sustituto", "\xed\xa0\x80", Estado::invalido, 0, 1},
        CasoUtf8{"mas_alla_de_unicode", "\xf4\x90\x80\x80", Estado::invalido, 0, 1},
        CasoUtf8{"roto_tras_dos",
                 "\xe2\x98"
                 "a",
                 Estado::invalido, 0, 2}),
    prueba::por_nombre);

TEST(Utf8, LoQueSeCodificaSeLeeIgual) {
    // Covers both sides of the length limits: U+07FF is the last two-byte character, U+0800 the
    // first of three bytes, U+10000 the first of four.
    for (char32_t c : {U'\0', U'~', U'\u0080', U'ñ', U'\u07FF', U'\u0800', U'☺', U'\uFFFD',
                       U'\U00010000', U'\U0010FFFF'}) {
        std::string s;
        texto::poner_utf8(s, c);
        CaracterUtf8 l = texto::leer_utf8(s);
        EXPECT_EQ(l.estado, Estado::completo) << static_cast<unsigned>(c);
        EXPECT_EQ(l.punto, c);
        EXPECT_EQ(l.largo, s.size());
    }
}

// Every code reads back from its glyph; where two codes share one (the space, ¶, §), the code a
// text uses wins, and the glyph is still the same.
TEST(Cp850, CadaGlifoVuelveASuCodigo) {
    for (int i = 0; i < 256; ++i) {
        char32_t glifo = texto::glifos_cp850[static_cast<std::size_t>(i)];
        int codigo = texto::codigo_cp850(glifo);
        // Has to stop the test, because a result of -1 would index far outside the table on the
        // next line.
        ASSERT_GE(codigo, 0) << i;
        EXPECT_EQ(texto::glifos_cp850[static_cast<std::size_t>(codigo)], glifo) << i;
        // 0x00 comes back as 0x20, 0x14 as 0xF4 and 0x15 as 0xF5, so only their glyph can be
        // compared.
        bool compartido = i == 0x00 || i == 0x14 || i == 0x15;
        if (!compartido) {
            EXPECT_EQ(codigo, i);
        }
    }
    EXPECT_EQ(texto::codigo_cp850(U' '), 0x20);
    EXPECT_EQ(texto::codigo_cp850(U'¶'), 0xF4);
    EXPECT_EQ(texto::codigo_cp850(U'§'), 0xF5);
    EXPECT_EQ(texto::codigo_cp850(U'€'), -1);
}

// Cells accept both the glyph and the raw control: ☺ and U+0001 give 0x01. ◙ gives 0x0A here,
// while caracter_cp850 refuses it.
TEST(Cp850, UnaCeldaLeidaEsElByteQueLaDibujo) {
    EXPECT_EQ(texto::celda_cp850(U'☺'), 0x01);
    EXPECT_EQ(texto::celda_cp850(U'◙'), 0x0A);
    EXPECT_EQ(texto::celda_cp850(U'⌂'), 0x7F);
    EXPECT_EQ(texto::celda_cp850(U'ñ'), 0xA4);
    EXPECT_EQ(texto::celda_cp850(U'\u00A0'), 0xFF);
    EXPECT_EQ(texto::celda_cp850(U'\x01'), 0x01);
    EXPECT_EQ(texto::celda_cp850(U'€'), '?');
}

// A typed or printed glyph of a control code must not act as that control.
TEST(Cp850, UnGlifoDeControlEscritoNoEsElControl) {
    EXPECT_EQ(texto::caracter_cp850(U'♥'), '?');  // would be Ctrl+C
    EXPECT_EQ(texto::caracter_cp850(U'◙'), '?');  // would be a line feed
    EXPECT_EQ(texto::caracter_cp850(U'⌂'), '?');
    EXPECT_EQ(texto::caracter_cp850(U'\r'), '\r');
    EXPECT_EQ(texto::caracter_cp850(U'Ñ'), 0xA5);
    EXPECT_EQ(texto::caracter_cp850(U'€'), '?');
}

TEST(Cp850, TextoIdaYVuelta) {
    std::string todos;
    // Starts at 0x80 because control codes would not survive: a_utf8 turns them into glyphs, which
    // desde_utf8 answers with '?'.
    for (int i = 0x80; i < 256; ++i) todos.push_back(static_cast<char>(i));
    todos += "Hola";
    EXPECT_EQ(texto::desde_utf8(texto::a_utf8(todos)), todos);
    // The line end a_utf8 shows as glyphs does not come back as a line end.
    EXPECT_EQ(texto::desde_utf8(texto::a_utf8("\r\n")), "??");
    // Real control characters in the UTF-8 text, unlike their glyphs, pass unchanged.
    EXPECT_EQ(texto::desde_utf8("\tl\r\n"), "\tl\r\n");
    EXPECT_EQ(texto::a_utf8("\x01\x7f"), "\xe2\x98\xba\xe2\x8c\x82");
    // Broken pieces are dropped, and what follows them is read.
    EXPECT_EQ(texto::desde_utf8("a\xc3"
                                "b\xe2\x98"
                                "c\x80\xc0\x80"
                                "d\xe2\x82"),
              "abcd");
}

}  // namespace
