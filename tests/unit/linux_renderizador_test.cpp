/*
 * Draws on a model screen, asks the renderer for the bytes that bring a terminal up to it, and
 * checks them either literally or by what they leave on a small emulated terminal. Model calls
 * change a Pantalla, volcar turns it into bytes, Emulador applies them to its own grid, and
 * muestra compares grid and model cell by cell. The renderer remembers what it has sent, so an
 * emulator has to receive its flushes in order and without gaps. Expected colours come from tables
 * kept here, so an error in the renderer's own tables cannot hide itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "casos.hpp"
#include "consola/linux/renderizador.hpp"
#include "pantalla/pantalla.hpp"
#include "texto/cp850.hpp"
#include "texto/utf8.hpp"

namespace {

using consola::Profundidad;
using consola::Renderizador;
using consola::Tamano;
using pantalla::Pantalla;

// A small ECMA-48 terminal that understands exactly what the renderer may send, and fails the
// test on anything else: an unknown sequence, a raw control byte, a write past the margin.
class Emulador {
  public:
    // Colours are kept as text so that the same PC colour sent in two different forms, such as 16
    // and 256 colours, never compares equal.
    struct Celda {
        std::string glifo;
        std::string texto = "-";  // "-" the terminal's own, "16:n", "256:n" or "rgb:r,g,b"
        std::string fondo = "-";
    };

    // The filler marks cells that no byte has reached. It should be something the test does not
    // draw, so that an untouched cell can be told from one written as a blank.
    Emulador(int ancho, int alto, std::string relleno = "#")
        : ancho_(ancho),
          alto_(alto),
          celdas_(static_cast<std::size_t>(ancho) * static_cast<std::size_t>(alto),
                  Celda{std::move(relleno)}) {}

    // An 8-bit terminal, as an xterm in a Latin-1 locale: a byte a cell, and 0x80-0x9F are C1
    // controls (0x9B a CSI).
    void en_ocho_bits() { ocho_bits_ = true; }

    // The loop has no step of its own: each branch moves i past what it consumed. A fault is
    // recorded and reading goes on, so one bad byte does not hide the ones after it.
    void recibir(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1B) {
                i = secuencia(bytes, i);
            } else if (b < 0x20 || b == 0x7F || (ocho_bits_ && b >= 0x80 && b < 0xA0)) {
                ADD_FAILURE() << "raw control byte " << int(b) << " at " << i;
                ++i;
            } else if (ocho_bits_) {
                poner(std::string(1, static_cast<char>(b)));
                ++i;
            } else {
                // A broken character is reported and puts nothing in the grid; a complete one
                // takes a single cell however many bytes it has, so the two bytes of á move the
                // cursor by one.
                texto::CaracterUtf8 c = texto::leer_utf8(bytes.substr(i));
                if (c.estado != texto::CaracterUtf8::Estado::completo)
                    ADD_FAILURE() << "broken UTF-8 at " << i;
                else
                    poner(std::string(bytes.substr(i, c.largo)));
                i += c.largo;
            }
        }
    }

    // Coordinates count from 1, as in the model, and are not checked against the size.
    const Celda& celda(int x, int y) const { return celdas_[indice(x, y)]; }
    int x() const { return x_; }
    int y() const { return y_; }
    // Joins glyphs, not bytes: an offset into the result equals a column only while the glyphs
    // before it are one byte long, as in ASCII text or in an 8-bit set.
    std::string fila(int y) const {
        std::string s;
        for (int x = 1; x <= ancho_; ++x) s += celda(x, y).glifo;
        return s;
    }

  private:
    // Row by row from zero: in an 80-column terminal (1, 1) is 0 and (5, 20) is 19 * 80 + 4 =
    // 1524. Erasing to the end of the screen relies on this order.
    std::size_t indice(int x, int y) const {
        return static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(ancho_) +
               static_cast<std::size_t>(x - 1);
    }

    // Takes the position of an ESC and returns that of the first byte not consumed, which is
    // beyond i on every path, so recibir cannot stall. For "\x1b[3;12H" it passes "3;12" and 'H'
    // to aplicar and returns i + 7.
    std::size_t secuencia(std::string_view b, std::size_t i) {
        if (i + 1 >= b.size() || b[i + 1] != '[') {
            ADD_FAILURE() << "ESC not followed by '[' at " << i;
            // Only the ESC is skipped; the byte after it is then read as ordinary input.
            return i + 1;
        }
        std::size_t j = i + 2;
        // ECMA-48 parameter bytes run from 0x30 to 0x3F: the digits, ';' and the '?' of private
        // modes. The final byte must lie from 0x40 to 0x7E.
        while (j < b.size() && static_cast<unsigned char>(b[j]) >= 0x30 &&
               static_cast<unsigned char>(b[j]) <= 0x3F)
            ++j;
        if (j >= b.size() || static_cast<unsigned char>(b[j]) < 0x40 ||
            static_cast<unsigned char>(b[j]) > 0x7E) {
            ADD_FAILURE() << "unfinished control sequence at " << i;
            // The byte that broke the sequence is not consumed, so recibir still judges it by
            // itself.
            return j;
        }
        aplicar(std::string(b.substr(i + 2, j - i - 2)), b[j]);
        return j + 1;
    }

    // Splits at ';' and gives -1 for an empty parameter, so that the caller can tell it from a
    // written 0. "3;12" gives {3, 12}, ";5" gives {-1, 5} and "" gives {-1}.
    static std::vector<int> numeros(const std::string& p) {
        std::vector<int> n;
        std::size_t i = 0;
        // The test is <= so that an empty string, or one ending in ';', still yields its last
        // empty parameter.
        while (i <= p.size()) {
            std::size_t f = p.find(';', i);
            if (f == std::string::npos) f = p.size();
            n.push_back(f == i ? -1 : std::stoi(p.substr(i, f - i)));
            i = f + 1;
        }
        return n;
    }

    // Carries out one complete sequence. Modes 7 (autowrap) and 25 (cursor visible) are accepted
    // but change nothing here, as the grid keeps no cursor visibility and poner behaves as if
    // autowrap were off.
    void aplicar(const std::string& p, char final) {
        if (!p.empty() && p[0] == '?') {
            if (p != "?7" && p != "?25") ADD_FAILURE() << "unknown mode " << p;
            if (final != 'h' && final != 'l') ADD_FAILURE() << "unknown mode change " << final;
            return;
        }
        std::vector<int> n = numeros(p);
        // A parameter that is missing or empty takes the default, so a bare "\x1b[H" goes to (1,
        // 1). A written 0 is passed on as 0.
        auto arg = [&n](std::size_t k, int omision) {
            return k < n.size() && n[k] >= 0 ? n[k] : omision;
        };
        // Only a cursor move ends the state of a filled last column. After an erase or a colour
        // change the next character would still land past the margin, and still fails.
        if (final == 'H' || final == 'C' || final == 'D') fuera_ = false;
        switch (final) {
            case 'H':
                // The row comes first: "7;33" is row 7, column 33. A target beyond the terminal
                // stops at its edge, as on a real one.
                y_ = std::min(arg(0, 1), alto_);
                x_ = std::min(arg(1, 1), ancho_);
                break;
            case 'C':
                x_ = std::min(x_ + arg(0, 1), ancho_);
                break;
            case 'D':
                x_ = std::max(x_ - arg(0, 1), 1);
                break;
            case 'J':
                // 2 erases the whole screen and 0 from the cursor onwards; neither moves the
                // cursor. The other forms are not expected from the renderer.
                if (arg(0, 0) == 2)
                    borrar(1, 1);
                else if (arg(0, 0) == 0)
                    borrar(x_, y_);
                else
                    ADD_FAILURE() << "unexpected erase in display " << p;
                break;
            case 'K':
                if (arg(0, 0) != 0) ADD_FAILURE() << "unexpected erase in line " << p;
                // The erased cells, the cursor's own included, take the background in force. That
                // is how a test notices a clear made in the program's colours instead of the
                // terminal's own.
                for (int x = x_; x <= ancho_; ++x) celdas_[indice(x, y_)] = Celda{" ", "-", fondo_};
                break;
            case 'm':
                sgr(n);
                break;
            default:
                ADD_FAILURE() << "unexpected sequence final " << final;
        }
    }

    // Reads the parameters left to right, each changing the colours for the characters that
    // follow. "0;93;44" resets both, then sets text "16:11" (93 - 90 + 8) and background "16:4"
    // (44 - 40).
    void sgr(const std::vector<int>& n) {
        for (std::size_t k = 0; k < n.size(); ++k) {
            // An empty parameter counts as 0, so "\x1b[m" is a full reset.
            int v = n[k] < 0 ? 0 : n[k];
            if (v == 0) {
                texto_ = fondo_ = "-";
            } else if (v == 39) {
                texto_ = "-";
            } else if (v == 49) {
                fondo_ = "-";
            } else if (v >= 30 && v <= 37) {
                texto_ = "16:" + std::to_string(v - 30);
            } else if (v >= 90 && v <= 97) {
                texto_ = "16:" + std::to_string(v - 90 + 8);
            } else if (v >= 40 && v <= 47) {
                fondo_ = "16:" + std::to_string(v - 40);
            } else if ((v == 38 || v == 48) && k + 2 < n.size() && n[k + 1] == 5) {
                (v == 38 ? texto_ : fondo_) = "256:" + std::to_string(n[k + 2]);
                // Steps over the 5 and the index, with the loop adding one more. Otherwise the 5
                // of "38;5;130" would pass for blinking and 130 for an unknown code.
                k += 2;
            } else if ((v == 38 || v == 48) && k + 4 < n.size() && n[k + 1] == 2) {
                (v == 38 ? texto_ : fondo_) = "rgb:" + std::to_string(n[k + 2]) + "," +
                                              std::to_string(n[k + 3]) + "," +
                                              std::to_string(n[k + 4]);
                k += 4;
            } else if (v != 5 && v != 25) {
                // Blinking on (5) and off (25) do not fail, but no cell records them: muestra
                // cannot see a wrong blink, only a comparison of the bytes can.
                ADD_FAILURE() << "unexpected SGR " << v;
            }
        }
    }

    // From (x, y) to the end of the screen, in the current background.
    void borrar(int x, int y) {
        // One run through the grid covers the rest of row y and all the rows below it.
        for (std::size_t i = indice(x, y); i < celdas_.size(); ++i)
            celdas_[i] = Celda{" ", "-", fondo_};
    }

    // Writing in the last column is allowed and leaves the cursor there. In 80 columns the 80th
    // character of a row sets fuera_, and an 81st without a cursor move first is the failure.
    void poner(std::string glifo) {
        if (fuera_) ADD_FAILURE() << "text written past the right margin on row " << y_;
        celdas_[indice(x_, y_)] = Celda{std::move(glifo), texto_, fondo_};
        if (x_ < ancho_)
            ++x_;
        else
            fuera_ = true;  // autowrap is off: the next character would overwrite this one
    }

    int ancho_, alto_;
    std::vector<Celda> celdas_;
    int x_ = 1, y_ = 1;
    // True once the last column has been written and the cursor has not been moved since; x_ alone
    // cannot tell that from a cursor just placed there.
    bool fuera_ = false;
    bool ocho_bits_ = false;
    std::string texto_ = "-", fondo_ = "-";
};

// Converted once and returned by reference, since muestra asks for a glyph at each written cell.
// The 8-bit argument cannot index outside the 256 entries.
const std::string& glifo(std::uint8_t c) {
    static const std::vector<std::string> glifos = [] {
        std::vector<std::string> g;
        for (int i = 0; i < 256; ++i) {
            char b = static_cast<char>(i);
            g.push_back(texto::a_utf8(std::string_view(&b, 1)));
        }
        return g;
    }();
    return glifos[c];
}

// What each depth must show for a PC colour, from the VGA palette written out independently.
std::string color_calculado(Profundidad p, int c) {
    // PC colours have blue in bit 0 and red in bit 2, ANSI the other way round; the bright bit, 8,
    // stays. Colour 6 becomes 3, and 9 becomes 4 + 8 = 12, which is what sgr records for 94.
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // Indices into xterm's 256 colours, whose cube is 16 + 36r + 6g + b. Brown is r 3, g 1, b 0,
    // so 16 + 108 + 6 = 130. The two greys, 248 and 240, come from the ramp that starts at 232.
    static const int cubo[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                 240, 63, 83, 87, 203, 207, 227, 231};
    static const char* vga[16] = {"0,0,0",     "0,0,170",    "0,170,0",    "0,170,170",
                                  "170,0,0",   "170,0,170",  "170,85,0",   "170,170,170",
                                  "85,85,85",  "85,85,255",  "85,255,85",  "85,255,255",
                                  "255,85,85", "255,85,255", "255,255,85", "255,255,255"};
    switch (p) {
        case Profundidad::colores_16:
            return "16:" + std::to_string(ansi[c & 7] + (c & 8));
        case Profundidad::colores_256:
            return "256:" + std::to_string(cubo[c]);
        case Profundidad::color_verdadero:
            return std::string("rgb:") + vga[c];
    }
    // Matches nothing that the emulator records, so a depth without a case of its own would make
    // the comparison fail.
    return "?";
}

// With propio the colour number is ignored. Otherwise c must be from 0 to 15. The table is indexed
// by the numeric value of the depth, so the enumerators have to stay 0, 1 and 2 or the table has
// to grow with them.
const std::string& color_esperado(Profundidad p, int c, bool propio) {
    static const std::string del_terminal = "-";
    static const auto tabla = [] {
        std::vector<std::vector<std::string>> t(3);
        for (int d = 0; d < 3; ++d)
            for (int k = 0; k < 16; ++k)
                t[static_cast<std::size_t>(d)].push_back(color_calculado(Profundidad(d), k));
        return t;
    }();
    return propio ? del_terminal : tabla[static_cast<std::size_t>(p)][static_cast<std::size_t>(c)];
}

// The terminal shows every written cell of the model (its glyph in UTF-8, or in `juego`) and,
// where the model never wrote, what it showed before (`antes`); its cursor is the model's.
::testing::AssertionResult muestra(const Emulador& e, const Pantalla& m, Profundidad p,
                                   const std::string& antes = "#", bool o_en_blanco = false,
                                   const texto::JuegoDeCaracteres* juego = nullptr) {
    // Hides the function of the same name, which is reached as ::glifo. The declared return type
    // keeps both branches as references to stored strings.
    auto glifo = [juego](std::uint8_t c) -> const std::string& {
        return juego != nullptr ? juego->glifo(c) : ::glifo(c);
    };
    // Only the model's area is compared, so the emulator may be larger but not smaller; a test
    // that cares about the cells outside has to look at them itself.
    for (int y = 1; y <= pantalla::filas; ++y) {
        for (int x = 1; x <= pantalla::columnas; ++x) {
            const pantalla::Celda& c = m.celda(x, y);
            const Emulador::Celda& t = e.celda(x, y);
            auto donde = [x, y] { return " at " + std::to_string(x) + "," + std::to_string(y); };
            if (!c.conocida) {
                // A cell the model never wrote may also be blank when o_en_blanco is set, but only
                // in the terminal's own colours: a coloured blank there means something was drawn.
                bool blanco = t.glifo == " " && t.texto == "-" && t.fondo == "-";
                if (t.glifo != antes && !(o_en_blanco && blanco))
                    return ::testing::AssertionFailure() << "unwritten cell touched" << donde();
                continue;
            }
            if (t.glifo != glifo(c.caracter))
                return ::testing::AssertionFailure() << "glyph '" << t.glifo << "' instead of '"
                                                     << glifo(c.caracter) << "'" << donde();
            // The background is compared for spaces too, because it shows through them.
            const std::string& fondo =
                color_esperado(p, c.atributo.fondo(), c.atributo.fondo_propio);
            if (t.fondo != fondo)
                return ::testing::AssertionFailure()
                       << "background " << t.fondo << " instead of " << fondo << donde();
            const std::string& texto =
                color_esperado(p, c.atributo.texto(), c.atributo.texto_propio);
            // The text colour of a space cannot be seen, so the renderer is free to leave any
            // there and save the bytes of a change.
            if (c.caracter != ' ' && t.texto != texto)
                return ::testing::AssertionFailure()
                       << "text colour " << t.texto << " instead of " << texto << donde();
        }
    }
    // Checked last, so a cursor failure means that the cells themselves were right.
    if (e.x() != m.x() || e.y() != m.y())
        return ::testing::AssertionFailure()
               << "cursor at " << e.x() << "," << e.y() << " instead of " << m.x() << "," << m.y();
    return ::testing::AssertionSuccess();
}

const Profundidad profundidades[] = {Profundidad::colores_16, Profundidad::colores_256,
                                     Profundidad::color_verdadero};

// Mixes coloured text, plain text and cells never written, and leaves the cursor away from all of
// it, so that a flush must also put it in place.
Pantalla pantalla_de_ejemplo() {
    using texto::operator""_cp850;
    Pantalla m;
    m.gotoxy(10, 3);
    m.textcolor(14);
    m.textbackground(1);
    m.escribir_con_atributo("Versión ñandú"_cp850);
    // The 21 characters that follow start in column 60 and so fill exactly columns 60 to 80 of the
    // last row.
    m.gotoxy(60, 25);
    m.textcolor(6);
    m.textbackground(7);
    m.escribir_con_atributo("hasta la última celda"_cp850);  // wraps past (80, 25): scrolls
    m.gotoxy(70, 24);
    m.textcolor(15);
    m.textbackground(4);
    m.escribir_con_atributo("_ESQUINA_Z");  // ends in cell (80, 24)
    m.gotoxy(1, 12);
    m.escribir_simple("plano");
    m.gotoxy(5, 20);
    return m;
}

TEST(Renderizador, DibujaElModeloYNoTocaLasCeldasNuncaEscritas) {
    for (Profundidad p : profundidades) {
        Pantalla m = pantalla_de_ejemplo();
        Renderizador r(p, Tamano{});
        Emulador e(80, 25);
        e.recibir(r.volcar(m));
        EXPECT_TRUE(muestra(e, m, p)) << "depth " << static_cast<int>(p);
    }
}

TEST(Renderizador, UnTerminalMasGrandeMuestraLoMismoArribaALaIzquierda) {
    Pantalla m = pantalla_de_ejemplo();
    Renderizador r(Profundidad::colores_16, Tamano{132, 50});
    Emulador e(132, 50);
    e.recibir(r.volcar(m));
    EXPECT_TRUE(muestra(e, m, Profundidad::colores_16));
    // Rows 1 to 25 are checked from column 81 and the rows below from column 1: all that lies
    // outside the screen keeps its filler.
    for (int y = 1; y <= 50; ++y)
        for (int x = y > 25 ? 1 : 81; x <= 132; ++x) ASSERT_EQ(e.celda(x, y).glifo, "#");
}

// From the first clear on, nothing of before stays beside or below the screen either, cleared in
// the terminal's own colours whatever colours the program cleared in; inside it, the same bytes.
TEST(Renderizador, ElPrimerBorradoLimpiaTambienFueraDeLaPantalla) {
    Pantalla m = pantalla_de_ejemplo();
    Renderizador grande(Profundidad::colores_16, Tamano{100, 30});
    Renderizador justo(Profundidad::colores_16, Tamano{});
    Emulador e(100, 30);
    e.recibir(grande.volcar(m));
    // The result is not needed, but the flush is: it brings this renderer up to date, so that its
    // next one holds only what the clear and the text after it changed.
    justo.volcar(m);
    ASSERT_EQ(e.celda(81, 1).glifo, "#");  // before any clear, the terminal keeps its text
    m.textcolor(15);
    m.textbackground(1);
    m.clrscr();
    m.gotoxy(3, 4);
    m.escribir_con_atributo("Durmar");
    e.recibir(grande.volcar(m));
    EXPECT_TRUE(muestra(e, m, Profundidad::colores_16));
    for (int y = 1; y <= 30; ++y)
        for (int x = y > 25 ? 1 : 81; x <= 100; ++x) {
            const Emulador::Celda& c = e.celda(x, y);
            ASSERT_TRUE(c.glifo == " " && c.texto == "-" && c.fondo == "-")
                << "left at " << x << "," << y << ": '" << c.glifo << "' on " << c.fondo;
        }
    EXPECT_EQ(justo.volcar(m).find("\x1b[K"), std::string::npos);
    // A second clear has nothing left to clear outside.
    m.clrscr();
    EXPECT_EQ(grande.volcar(m).find("\x1b[K"), std::string::npos);
}

TEST(Renderizador, UnSegundoVolcadoSoloEscribeLoQueCambio) {
    Pantalla m;
    m.textcolor(14);
    m.textbackground(1);
    m.gotoxy(10, 3);
    m.escribir_con_atributo("Hola");
    m.gotoxy(5, 20);
    Renderizador r(Profundidad::colores_16, Tamano{});
    Emulador e(80, 25);
    e.recibir(r.volcar(m));
    EXPECT_EQ(r.volcar(m), "\x1b[20;5H");  // nothing to draw: the cursor is only put back

    m.gotoxy(33, 7);
    std::string solo_cursor = r.volcar(m);
    EXPECT_EQ(solo_cursor, "\x1b[7;33H");
    e.recibir(solo_cursor);

    m.gotoxy(12, 3);
    m.escribir_simple("L");
    // Column 12 holds the l of "Hola", which starts in column 10. One cell changes, and writing it
    // leaves the terminal's cursor at (13, 3), where the model's is, so no closing move is needed.
    std::string una_celda = r.volcar(m);
    e.recibir(una_celda);
    EXPECT_TRUE(muestra(e, m, Profundidad::colores_16));
    EXPECT_EQ(una_celda, "\x1b[3;12HL");  // the colours in force are the cell's own
}

// A broadcast (wall's) or a shell's prompt may come between two flushes and leave the cursor
// anywhere: the next flush still lands where the model says, with the same cells written.
TEST(Renderizador, LoQueOtrosEscribenEntreDosVolcadosNoDesplazaElSiguiente) {
    Pantalla m;
    m.textcolor(15);
    m.textbackground(1);
    m.gotoxy(28, 5);
    m.escribir_simple("Quedan 20 segundos   ");
    Renderizador r(Profundidad::colores_16, Tamano{});
    Emulador e(80, 25);
    e.recibir(r.volcar(m));
    // The emulator gets the foreign bytes directly and the renderer never hears of them, so a
    // renderer trusting its last known cursor would write the new digits on row 8.
    for (int t = 19; t >= 17; --t) {
        e.recibir("\x1b[8;1HAjeno");  // the foreign writer's own move and text
        m.gotoxy(28, 5);
        m.escribir_simple("Quedan " + std::to_string(t) + " segundos   ");
        e.recibir(r.volcar(m));
        // Column 28 is offset 27, and the text is 21 characters with a two-digit number. The row
        // is plain ASCII, so bytes and columns agree.
        EXPECT_EQ(e.fila(5).substr(27, 21), "Quedan " + std::to_string(t) + " segundos   ");
        EXPECT_EQ(e.fila(8).substr(0, 6), "Ajeno#") << "the count's digits went astray";
        EXPECT_EQ(e.x(), m.x());
        EXPECT_EQ(e.y(), m.y());
    }
    // Even a flush with nothing to draw puts the cursor back in its place.
    e.recibir("\x1b[8;1HAjeno");
    e.recibir(r.volcar(m));
    EXPECT_EQ(e.x(), m.x());
    EXPECT_EQ(e.y(), m.y());
}

TEST(Renderizador, CadaCambioDeColorLlevaTextoYFondoYNingunoSeRepite) {
    Pantalla m;
    m.textbackground(1);
    m.textcolor(14);
    m.escribir_con_atributo(std::string(40, 'a'));
    m.textcolor(12);
    m.escribir_con_atributo("b");
    Renderizador r(Profundidad::colores_16, Tamano{});
    std::string s = r.volcar(m);
    // The first change starts from a reset; the second does without it but names the background
    // again, though only the text went from 14 (93) to 12 (91). The forty letters share one
    // sequence.
    EXPECT_EQ(s, "\x1b[H\x1b[0;93;44m" + std::string(40, 'a') + "\x1b[91;44mb");
}

struct CasoSgr {
    const char* nombre;
    Profundidad profundidad;
    int texto;  // -1: left as the terminal's own
    int fondo;
    const char* sgr;
};

class Sgr : public ::testing::TestWithParam<CasoSgr> {};

// Compares bytes, not cells, so it also covers what the emulator lets pass, such as blinking. A
// colour of -1 skips the call, which leaves the model with the terminal's own colour: 39 or 49.
TEST_P(Sgr, CadaProfundidadTieneSuForma) {
    const CasoSgr& c = GetParam();
    Pantalla m;
    if (c.texto >= 0) m.textcolor(c.texto);
    if (c.fondo >= 0) m.textbackground(c.fondo);
    m.escribir_con_atributo("X");
    Renderizador r(c.profundidad, Tamano{});
    EXPECT_EQ(r.volcar(m), std::string("\x1b[H\x1b[0;") + c.sgr + "mX");
}

// 0x8E is colour 14 with the blink bit, 0x80, which gives 93 for the colour and a 5 at the end.
// Brown, 6, is 33, 130 or 170;85;0 according to the depth.
INSTANTIATE_TEST_SUITE_P(
    Renderizador, Sgr,
    ::testing::Values(
        CasoSgr{"colores_16_los_del_terminal", Profundidad::colores_16, -1, -1, "39;49"},
        CasoSgr{"colores_16_rojo_sobre_el_del_terminal", Profundidad::colores_16, 4, -1, "31;49"},
        CasoSgr{"colores_16_marron_sobre_azul", Profundidad::colores_16, 6, 1, "33;44"},
        CasoSgr{"colores_16_amarillo_sobre_rojo", Profundidad::colores_16, 14, 4, "93;41"},
        CasoSgr{"colores_16_azul_claro_sobre_cian", Profundidad::colores_16, 9, 3, "94;46"},
        CasoSgr{"colores_16_con_parpadeo", Profundidad::colores_16, 0x8E, 2, "93;42;5"},
        CasoSgr{"colores_256_marron_sobre_azul", Profundidad::colores_256, 6, 1,
                "38;5;130;48;5;19"},
        CasoSgr{"colores_256_grises", Profundidad::colores_256, 8, 7, "38;5;240;48;5;248"},
        CasoSgr{"colores_256_blanco_sobre_negro", Profundidad::colores_256, 15, 0,
                "38;5;231;48;5;16"},
        CasoSgr{"colores_256_texto_del_terminal", Profundidad::colores_256, -1, 6, "39;48;5;130"},
        CasoSgr{"color_verdadero_marron_sobre_gris", Profundidad::color_verdadero, 6, 7,
                "38;2;170;85;0;48;2;170;170;170"},
        CasoSgr{"color_verdadero_azul_claro_sobre_negro", Profundidad::color_verdadero, 9, 0,
                "38;2;85;85;255;48;2;0;0;0"}),
    prueba::por_nombre);

struct CasoEntorno {
    const char* term;
    const char* colorterm;
    Profundidad esperada;
};

// COLORTERM decides first, but only with "truecolor" or "24bit"; "yes" and an empty value leave
// the choice to TERM, where a 256color name gives 256 colours and the rest of these cases 16.
TEST(Renderizador, LaProfundidadSaleDelEntorno) {
    const CasoEntorno casos[] = {
        {nullptr, nullptr, Profundidad::colores_16},
        {"linux", nullptr, Profundidad::colores_16},
        {"xterm", "yes", Profundidad::colores_16},
        {"xterm-256color", nullptr, Profundidad::colores_256},
        {"tmux-256color", "", Profundidad::colores_256},
        {"xterm", "truecolor", Profundidad::color_verdadero},
        {"xterm-256color", "24bit", Profundidad::color_verdadero},
    };
    // A null pointer is a variable that is not set. It is replaced in the message because a null
    // char pointer must not be streamed.
    for (const CasoEntorno& c : casos)
        EXPECT_EQ(consola::profundidad_de(c.term, c.colorterm), c.esperada)
            << (c.term ? c.term : "(none)") << " / " << (c.colorterm ? c.colorterm : "(none)");
}

// Every code in every cell: 0 to 255 with attributed output, then with plain output (where 10
// and 13 move the cursor).
Pantalla los_256_codigos() {
    Pantalla m;
    // Rows 1 to 4 take 64 codes each. Code 200 goes to column 1 + 8 = 9 of row 4, with text colour
    // 8 and background 12 % 8 = 4.
    for (int i = 0; i < 256; ++i) {
        m.textcolor(i % 16);
        m.textbackground(i / 16 % 8);
        m.gotoxy(1 + i % 64, 1 + i / 64);
        char b = static_cast<char>(i);
        // The length is given explicitly because code 0 would end a C string before it began.
        m.escribir_con_atributo(std::string_view(&b, 1));  // no 10 or 13 handling here
    }
    // Row 10 keeps the plain output clear of the four rows above, so both ways of writing are
    // still there when the screen is flushed.
    m.gotoxy(1, 10);
    std::string todos;
    for (int i = 0; i < 256; ++i) todos.push_back(static_cast<char>(i));
    m.escribir_simple(todos);
    return m;
}

// A greeting file can hold any byte; none may reach the terminal as a control character.
TEST(Renderizador, NingunByteDeCeldaSaleComoControl) {
    for (Profundidad p : profundidades) {
        Pantalla m = los_256_codigos();
        Renderizador r(p, Tamano{});
        Emulador e(80, 25);
        e.recibir(r.volcar(m));
        EXPECT_TRUE(muestra(e, m, p));
    }
}

struct OchoBits {
    const char* nombre;
    const char* juego;
};

class EnOchoBits : public ::testing::TestWithParam<OchoBits> {};

// In an 8-bit set each cell is one byte, so no character pushes its row (the emulator fails
// on a write past the margin, and every cell is checked where it lies), and none is a C1
// control, even where the set puts a character there (KOI8-R's box lines, CP1252's ƒ).
TEST_P(EnOchoBits, CadaCeldaEsUnByteEnSuSitioYNingunoEsControl) {
    texto::JuegoDeCaracteres juego = texto::JuegoDeCaracteres::de_codigo(GetParam().juego);
    Pantalla m = los_256_codigos();
    std::string fila = "|Anular el Apagado autom\xA0tico";  // CP850's á
    // The text is in CP850, a byte a character, so its size is its width: 29 bytes, 50 spaces and
    // the closing bar make the 80 columns.
    fila += std::string(pantalla::columnas - 1 - fila.size(), ' ') + "|";
    m.gotoxy(1, 20);
    m.escribir_simple(fila);
    Renderizador r(Profundidad::colores_16, Tamano{}, juego);
    Emulador e(80, 25);
    // Has to come before the first bytes, or those from 0x80 up would be read as UTF-8.
    e.en_ocho_bits();
    e.recibir(r.volcar(m));
    EXPECT_TRUE(muestra(e, m, Profundidad::colores_16, "#", false, &juego));
    EXPECT_EQ(e.celda(80, 20).glifo, "|") << "the frame's right side moved";
}

INSTANTIATE_TEST_SUITE_P(Renderizador, EnOchoBits,
                         ::testing::Values(OchoBits{"Latin9", "ISO-8859-15"},
                                           OchoBits{"Latin1", "ISO-8859-1"},
                                           OchoBits{"Koi8r", "KOI8-R"},
                                           OchoBits{"Cp1252", "CP1252"},
                                           OchoBits{"Ascii", "ANSI_X3.4-1968"}),
                         prueba::por_nombre);

TEST(Renderizador, ElAvisoVaEnElJuegoDelTerminal) {
    texto::JuegoDeCaracteres latin9 = texto::JuegoDeCaracteres::de_codigo("ISO-8859-15");
    Renderizador r(Profundidad::colores_16, Tamano{60, 20}, latin9);
    Emulador e(60, 20);
    e.en_ocho_bits();
    e.recibir(r.volcar(pantalla_de_ejemplo()));
    // The literal is split because "a" is a hexadecimal digit and would otherwise be taken into
    // the \xF1 escape.
    EXPECT_NE(e.fila(1).find("demasiado peque\xF1"
                             "a: Durmar"),
              std::string::npos)
        << e.fila(1);
}

// The program countdown rewrites "Quedan N segundos   " once a second.
TEST(Renderizador, UnPasoDeLaCuentaAtrasCuestaPocosBytes) {
    Pantalla m;
    m.textcolor(15);
    m.textbackground(1);
    // Clearing first makes every cell a written one in the countdown's colours, so the later
    // flushes differ only in the text.
    m.clrscr();
    Renderizador r(Profundidad::color_verdadero, Tamano{});
    Emulador e(80, 25);
    std::size_t maximo_mismos_digitos = 0, maximo = 0, total = 0;
    for (int t = 3600; t >= 16; --t) {
        m.gotoxy(28, 5);
        m.escribir_simple("Quedan " + std::to_string(t) + " segundos   ");
        std::string s = r.volcar(m);
        e.recibir(s);
        // The first flush paints the whole screen and would drown the figures; the 3584 after it,
        // from 3599 to 16, are the ones averaged.
        if (t == 3600) continue;
        total += s.size();
        maximo = std::max(maximo, s.size());
        // When a digit is lost, as from 1000 to 999, " segundos" moves one column left and many
        // more cells change. The three trailing spaces cover what the longer text leaves behind.
        if (std::to_string(t).size() == std::to_string(t + 1).size())
            maximo_mismos_digitos = std::max(maximo_mismos_digitos, s.size());
    }
    EXPECT_TRUE(muestra(e, m, Profundidad::color_verdadero));
    std::cout << "countdown tick: at most " << maximo_mismos_digitos << " bytes (" << maximo
              << " when the number loses a digit), " << total / (3600 - 16) << " on average\n";
    EXPECT_LT(maximo_mismos_digitos, 24u);
    EXPECT_LT(maximo, 48u);
}

// Random drawing, flushed now and then: the terminal always shows exactly the model. Where a
// scroll brought never-written cells over written ones, it shows blanks.
// A flush reads only the rows written since the last one: every way of writing a cell must
// count, and two screens written apart must never pass for each other.
TEST(Renderizador, CadaFormaDeEscribirLlegaAlTerminalTambienDesdeOtraPantalla) {
    const Profundidad p = Profundidad::colores_16;
    Pantalla m = pantalla_de_ejemplo();
    Renderizador r(p, Tamano{});
    Emulador e(80, 25);
    e.recibir(r.volcar(m));

    m.gotoxy(10, 3);
    m.escribir_simple("ab");
    e.recibir(r.volcar(m));
    m.retroceder();
    e.recibir(r.volcar(m));
    EXPECT_TRUE(muestra(e, m, p)) << "retroceder";

    // Replaces all the cells at once, by a way that goes through none of the writing calls.
    std::vector<pantalla::Celda> otras(pantalla::total_celdas, pantalla::Celda{'o', {}, true});
    m.reponer(otras, 4, 4);
    e.recibir(r.volcar(m));
    EXPECT_TRUE(muestra(e, m, p)) << "reponer";

    // Copy and original each get one write in the same cell, so they differ in content but not in
    // how much was written. A renderer that only counted writes would take the original for
    // already drawn and leave the X.
    Pantalla copia = m;
    copia.gotoxy(1, 3);
    copia.escribir_simple("X");
    m.gotoxy(1, 3);
    m.escribir_simple("Y");
    e.recibir(r.volcar(copia));
    EXPECT_TRUE(muestra(e, copia, p)) << "the copy";
    e.recibir(r.volcar(m));
    EXPECT_TRUE(muestra(e, m, p)) << "the original after the copy";
}

TEST(Renderizador, ElTerminalSigueAlModeloEnCualquierSecuencia) {
    unsigned estado = 2024;
    // A fixed seed makes the sequence the same in each run, so the step named in a failure can be
    // reached again. The result comes from the high bits, as the low ones of such a generator
    // repeat after few steps.
    auto azar = [&estado](unsigned n) {
        estado = estado * 1103515245u + 12345u;
        return static_cast<int>(((estado >> 16) & 0x7FFF) % n);
    };
    {
        const Profundidad p = Profundidad::colores_256;
        Pantalla m;
        Renderizador r(p, Tamano{});
        Emulador e(80, 25);
        for (int paso = 0; paso < 2500; ++paso) {
            // Values 5 to 8 fall to the default, so attributed text is drawn in about four steps
            // of nine.
            switch (azar(9)) {
                case 0:
                    m.textcolor(azar(16));
                    break;
                case 1:
                    m.textbackground(azar(8));
                    break;
                case 2:
                    m.gotoxy(1 + azar(80), 1 + azar(25));
                    break;
                case 3:
                    // About one step in 270 clears the screen. More would leave little time for
                    // drawing to pile up, scroll and overwrite.
                    if (azar(30) == 0) m.clrscr();
                    break;
                case 4:
                    // One code repeated up to five times, which may be 10 or 13, so cursor
                    // movement and scrolling are exercised too.
                    m.escribir_simple(std::string(static_cast<std::size_t>(1 + azar(5)),
                                                  static_cast<char>(azar(256))));
                    break;
                default: {
                    std::string texto;
                    // azar(12) is drawn once, for a length of 0 to 11. A few letters and many
                    // spaces make it common for a cell to be rewritten with what it already held.
                    for (int k = azar(12); k > 0; --k)
                        texto.push_back(static_cast<char>(azar(3) == 0 ? ' ' : 'a' + azar(3)));
                    m.escribir_con_atributo(texto);
                }
            }
            // Flushing in one step of four lets several changes gather, including those that a
            // later one undoes.
            if (azar(4) == 0) {
                e.recibir(r.volcar(m));
                ASSERT_TRUE(muestra(e, m, p, "#", true)) << "step " << paso;
            }
        }
    }
}

TEST(Renderizador, UnTerminalPequenoMuestraElAvisoYLuegoElCuadroEntero) {
    Pantalla m = pantalla_de_ejemplo();
    Renderizador r(Profundidad::colores_16, Tamano{60, 20});
    Emulador pequeno(60, 20);
    pequeno.recibir(r.volcar(m));
    // The notice runs over several rows, so they are joined before searching.
    std::string arriba = pequeno.fila(1) + pequeno.fila(2) + pequeno.fila(3);
    EXPECT_NE(arriba.find("La ventana es demasiado pequeña: Durmar"), std::string::npos) << arriba;
    EXPECT_NE(arriba.find("Ahora tiene 60 columnas y 20 filas."), std::string::npos) << arriba;
    EXPECT_EQ(pequeno.celda(1, 20).glifo, " ");  // the rest of the window is cleared

    m.gotoxy(1, 1);
    m.escribir_simple("más");
    EXPECT_EQ(r.volcar(m), "") << "the notice stays while the window is too small";

    // redibujar is given no screen: it draws from what the renderer holds. The "más" written while
    // the window was too small has to appear, although the flush after it returned nothing.
    r.redimensionar(Tamano{80, 25});
    Emulador grande(80, 25, "@");  // whatever the notice and the resize left
    grande.recibir(r.redibujar());
    // Cells never written must now be blank, not "@", which proves that the repaint clears the
    // window first.
    EXPECT_TRUE(muestra(grande, m, Profundidad::colores_16, " "));
}

TEST(Renderizador, ElAvisoCabeEnUnaVentanaDiminuta) {
    Pantalla m = pantalla_de_ejemplo();
    // Each size is too small in at least one direction: 79 by 40 lacks a single column and 200 by
    // 24 a single row.
    for (Tamano t : {Tamano{10, 3}, Tamano{1, 1}, Tamano{79, 40}, Tamano{200, 24}}) {
        Renderizador r(Profundidad::colores_16, t);
        Emulador e(t.columnas, t.filas);
        e.recibir(r.volcar(m));  // the emulator fails on any write past its margin
        EXPECT_NE(e.fila(1), std::string(static_cast<std::size_t>(t.columnas), '#'));
    }
}

TEST(Renderizador, UnCambioDeTamanoQueCabeRepintaTodo) {
    Pantalla m = pantalla_de_ejemplo();
    Renderizador r(Profundidad::colores_256, Tamano{});
    Emulador e(80, 25);
    e.recibir(r.volcar(m));
    r.redimensionar(Tamano{100, 30});
    // A fresh terminal full of "@" stands for whatever a resize leaves behind. Any cell taken for
    // already drawn and skipped would still show it.
    Emulador otro(100, 30, "@");
    otro.recibir(r.redibujar());
    EXPECT_TRUE(muestra(otro, m, Profundidad::colores_256, " "));
}

}  // namespace
