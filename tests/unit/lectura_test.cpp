/*
 * Checks how the console reads numbers, words and single keys, how it waits, and how it takes over
 * the results of commands. Each test first builds a ConsolaPrueba, queues keys or command answers
 * in it, then calls the free functions in consola and looks at the values, the screen, the clock
 * or the recorded frames. Those functions share state between calls: the unread rest of a line
 * serves the next read, and a failed read affects the ones after it. The order of calls within a
 * test therefore matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "casos.hpp"
#include "consola_prueba.hpp"

namespace {

namespace color = pantalla::color;
namespace scan = pantalla::scan;
namespace teclas = pantalla::teclas;

using prueba::ConsolaPrueba;

TEST(Lectura, VariosNumerosEnUnaLineaLlenanVariasLecturas) {
    ConsolaPrueba c;
    c.linea("1 20  -3");
    int a = 0, b = 0, d = 0;
    consola::leer_entero(a);
    consola::leer_entero(b);
    consola::leer_entero(d);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 20);
    EXPECT_EQ(d, -3);
    // The first read took the whole line with its Enter. The other two were served from what was
    // left of it.
    EXPECT_EQ(c.teclas_pendientes(), 0u);
}

TEST(Lectura, UnaLineaVaciaNoDaNingunNumeroYSeEsperaOtra) {
    ConsolaPrueba c;
    c.enter();
    c.linea("+7");
    int a = 0;
    consola::leer_entero(a);
    EXPECT_EQ(a, 7);
}

TEST(Lectura, ElEcoEsSalidaSimpleYBackspaceEdita) {
    ConsolaPrueba c;
    consola::textcolor(4);
    consola::textbackground(1);
    consola::clrscr();
    consola::textcolor(14);
    consola::gotoxy(5, 3);
    c.teclas("129");
    c.tecla(teclas::retroceso);
    c.tecla(teclas::retroceso);
    c.teclas("5");
    c.enter();
    int a = 0;
    consola::leer_entero(a);
    EXPECT_EQ(a, 15);
    // The two backspaces remove 9 and 2, then 5 is typed: "15" stands in columns 5 and 6, and
    // column 7 is blank again where the 9 was. The echo keeps the red on blue left by clrscr, not
    // the colour 14 chosen afterwards.
    EXPECT_TRUE(prueba::hay(c.pantalla(), 5, 3, "15 ", color::rojo, color::azul));
    EXPECT_EQ(c.pantalla().x(), 1);  // the echo of Enter is a new line
    EXPECT_EQ(c.pantalla().y(), 4);
}

TEST(Lectura, BackspaceNoBorraMasAllaDeLoEscritoEnLaLinea) {
    ConsolaPrueba c;
    consola::gotoxy(10, 2);
    // Nothing has been typed yet, so this must not move the cursor left of column 10; "ab" then
    // lands in columns 10 and 11.
    c.tecla(teclas::retroceso);
    c.teclas("ab");
    c.extendida(scan::izquierda);  // an arrow is no character
    c.enter();
    std::string w;
    consola::leer_palabra(w);
    EXPECT_EQ(w, "ab");
    EXPECT_EQ(prueba::texto(c.pantalla(), 2, 10, 11), "ab");
}

TEST(Lectura, UnaPalabraTomaHastaElBlancoYDejaElRestoParaLaSiguienteLectura) {
    ConsolaPrueba c;
    c.linea("pc 01 2");
    std::string host;
    int h = -1, m = -1;
    consola::leer_palabra(host);
    consola::leer_entero(h);
    consola::leer_entero(m);
    EXPECT_EQ(host, "pc");
    EXPECT_EQ(h, 1);
    EXPECT_EQ(m, 2);
}

TEST(Lectura, TrasUnFalloCadaLecturaVuelveEnSeguida) {
    ConsolaPrueba c;
    c.linea("abc");
    c.linea("5 equipo");  // never read: the stream stays failed
    int a = 11, b = 22;
    std::string w = "antes";
    consola::leer_entero(a);
    consola::leer_entero(b);
    consola::leer_palabra(w);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, 22);
    // A failed word read empties its target, while failed number reads leave theirs alone.
    EXPECT_EQ(w, "");
    // "5 equipo" is eight keys, and its Enter makes nine.
    EXPECT_EQ(c.teclas_pendientes(), 9u);
}

TEST(Lectura, UnNumeroSeguidoDeLetrasDejaLasLetrasParaLaSiguiente) {
    ConsolaPrueba c;
    c.linea("12ab 4");
    int a = 0, b = 0;
    consola::leer_entero(a);
    consola::leer_entero(b);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 0);  // "ab" fails and leaves the field unchanged
}

TEST(Lectura, UnNumeroQueNoCabeEnUnIntFalla) {
    ConsolaPrueba c;
    // The value is beyond a 32-bit int. The failure also stops the second read, so b keeps its 9
    // and never gets the 3.
    c.linea("99999999999 3");
    int a = 8, b = 9;
    consola::leer_entero(a);
    consola::leer_entero(b);
    EXPECT_EQ(a, 8);
    EXPECT_EQ(b, 9);
}

TEST(Lectura, CtrlCEnUnaLecturaDeLineaTerminaElProceso) {
    ConsolaPrueba c;
    c.teclas("12");
    c.tecla(teclas::ctrl_c);
    int a = 0;
    auto fin = c.correr([&] { consola::leer_entero(a); });
    ASSERT_TRUE(fin);
    EXPECT_TRUE(fin->interrumpido);
    // The digits typed before Ctrl+C are dropped with the unfinished line.
    EXPECT_EQ(a, 0);
}

TEST(Lectura, CtrlCEnGetchEsLaTecla3) {
    ConsolaPrueba c;
    c.tecla(teclas::ctrl_c);
    EXPECT_EQ(consola::getch(), 3);
}

TEST(Lectura, CtrlCDuranteUnaEsperaTerminaElProcesoYLasDemasTeclasEsperan) {
    ConsolaPrueba c;
    // The second argument is the time at which the key arrives: 500 falls inside the first delay,
    // from 0 to 1000. The Ctrl+C at 1700 falls inside the second, from 1000 to 2000.
    c.teclas("x", 500);
    consola::delay(1000);
    EXPECT_EQ(c.reloj(), 1000);
    EXPECT_EQ(consola::getch(), 'x');  // typed during the delay, kept for the next read

    c.tecla(teclas::ctrl_c, 1700);
    auto fin = c.correr([] { consola::delay(1000); });
    ASSERT_TRUE(fin);
    EXPECT_TRUE(fin->interrumpido);
}

TEST(Lectura, LaPantallaSeVuelcaAntesDeCadaEspera) {
    ConsolaPrueba c;
    consola::gotoxy(1, 1);
    consola::cprintf("A");
    consola::delay(10);
    ASSERT_EQ(c.cuadros().size(), 1u);
    EXPECT_EQ(c.cuadros().back().pantalla.celda(1, 1).caracter, 'A');
    consola::delay(0);  // returns at once, nothing to flush for
    EXPECT_EQ(c.cuadros().size(), 1u);
}

// Where a command writes to the console itself, what it left becomes the screen: later output
// goes on from its cursor, and a later clear is a change to every cell it wrote.
TEST(Lectura, UnaOrdenQueEscribeEnLaConsolaDejaAllISuPantalla) {
    ConsolaPrueba c;
    consola::textbackground(1);
    consola::clrscr();
    consola::Ejecucion e;
    e.estado = 7;
    e.pantalla.assign(pantalla::total_celdas,
                      pantalla::Celda{' ', pantalla::Atributo{0x1E, false, false}, true});
    // The cells run row by row from zero, so index 3 * columnas is column 1 of row 4 in the
    // screen's one-based coordinates.
    e.pantalla[3 * std::size_t{pantalla::columnas}] =
        pantalla::Celda{'Z', pantalla::Atributo{0x07, false, false}, true};
    // The cursor is left just after the Z, which is where the "!" must appear.
    e.x = 2;
    e.y = 4;
    c.responder(e);
    EXPECT_EQ(consola::ejecutar("orden").estado, 7);
    EXPECT_EQ(c.pantalla().celda(1, 4).caracter, 'Z');
    EXPECT_EQ(c.pantalla().celda(1, 4).atributo.texto(), 7);
    // A cell that the command filled with 0x1E: its low half, 0x0E, is the text colour 14.
    EXPECT_EQ(c.pantalla().celda(5, 9).atributo.texto(), 14);
    consola::imprimir("!");
    EXPECT_EQ(c.pantalla().celda(2, 4).caracter, '!');
}

// The console reports what a command did and goes on at once: whether to linger over its words
// is the program's to decide.
TEST(Lectura, UnaOrdenDiceSiEscribioYNoSeDetiene) {
    ConsolaPrueba c;
    // Answers are handed out in the order queued. Only the first carries text, and this alone
    // decides escribio, whatever the status.
    c.responder(0, "Ensayo: aceptado");
    c.responder(5);
    const consola::Ejecutada primera = consola::ejecutar("orden");
    EXPECT_EQ(primera.estado, 0);
    EXPECT_TRUE(primera.escribio);
    const consola::Ejecutada segunda = consola::ejecutar("orden");
    EXPECT_EQ(segunda.estado, 5);
    EXPECT_FALSE(segunda.escribio);
    EXPECT_TRUE(c.esperas().empty());
}

}  // namespace
