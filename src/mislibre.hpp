// Pieces shared by the screens: the frame and title bar, the greeting, the intro, and the
// choice of the Windows family.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The family code: what detection finds, what the manual selector returns and what durmar.cnf
// holds.
namespace codigo_familia {
inline constexpr int vista = 1;
inline constexpr int xp = 2;
inline constexpr int sin_determinar = 3;  // no sign found: durmar.cnf or the user decides
}  // namespace codigo_familia

// The greeting as a menu or selector read it, handed on to the screens it opens. The text is
// borrowed from whoever read it.
struct Saludo {
    std::string_view nxm;  // greeting text: the name that follows "Bienvenido, "
    int cpn = 0;           // greeting flag: 1 when the greeting file was read; only 1 shows it
};

// The frame of rows 1 to 24 with the program-name banner in its lower left corner.
void cuadrado(int texto, int fondo);
// The red bar of row 2 with the title at `columna` and, when the greeting flag is 1, the greeting
// from column 4, opened by `apertura` and "Bienvenido, ". Leaves the background red.
void barra(int columna, std::string_view ti, const Saludo& saludo, char apertura);
// Clears the screen, draws the frame and the title bar with the greeting opened by '¡'.
void borradot(int colora, int colorb, std::string_view ti, const Saludo& saludo);
// Reads the greeting file into nxm (at most 149 characters); 1 when read, 0 when not opened.
int cargarnom(std::string& nxm);

// The intro's animation: the author's banner and the two brackets closing in on PRESENTA.
void present();
// The whole intro: the animation, then the title screen with the version and the contact.
int presenta();

// The family code the marker files on drive C: give, without a screen.
int verwindows();
// The family code saved in durmar.cnf, or the one chosen by hand on the manual selector.
int selcwin();
// The family code at the start of the file `arch`.
int cargarcnum(std::string_view arch);
// Saves the family code `num` as the whole file `arch`; 0 when saved, -1 after the failure screen.
int guardn(int num, std::string_view arch);

// The two-entry selection of the manual selector and the remote options selector: draws with
// entry 1 highlighted, then again after every key but Enter; up highlights entry 1, down entry 2,
// with no wrap-around. The entry highlighted when Enter is pressed.
int elegir_de_dos(const std::function<void(int dnd)>& dibujar);
