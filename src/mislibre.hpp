// Pieces shared by the screens: the frame and title bar, the greeting, the intro, and the
// choice of the Windows family.
#pragma once

#include <string>
#include <string_view>

// The family code: what detection finds, what the manual selector returns and what durmar.cnf
// holds.
namespace codigo_familia {
inline constexpr int vista = 1;
inline constexpr int xp = 2;
inline constexpr int sin_determinar = 3;  // no sign found: durmar.cnf or the user decides
}  // namespace codigo_familia

// The frame of rows 1 to 24 with the program-name banner in its lower left corner.
void cuadrado(int texto, int fondo);
// The red bar of row 2 with the title at `columna` and, when cpn is 1, the greeting from
// column 4, opened by `apertura` and "Bienvenido, ". Leaves the background at 4.
void barra(int columna, std::string_view ti, int cpn, std::string_view nxm, char apertura);
// Clears the screen, draws the frame and the title bar with the greeting opened by '¡'.
void borradot(int colora, int colorb, std::string_view ti, int cpn, std::string_view nxm);
// Reads the greeting file into nxm (at most 149 characters); 1 when read, 0 when not opened.
int cargarnom(std::string& nxm);

void present();
int presenta();

int verwindows();
int selcwin();
int cargarcnum(std::string_view arch);
int guardn(int num, std::string_view arch);
