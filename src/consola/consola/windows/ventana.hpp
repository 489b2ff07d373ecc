// The program's 80x25 screen on the Windows console: a region of the console's screen buffer,
// cell for cell. A flush writes only the cells the program changed since the previous one:
// cells it never wrote keep what the console showed before it started, and what a command
// printed stays on screen until the program draws there, as it would under DOS.
#pragma once

#include <windows.h>

#include <array>

#include "consola/plataforma.hpp"
#include "pantalla/pantalla.hpp"

namespace consola {

class Ventana {
  public:
    explicit Ventana(HANDLE salida);

    // Finds the region again: the top left of the console window, moved up or left where the
    // buffer ends sooner; a buffer smaller than the screen is enlarged.
    void anclar();
    void volcar(const pantalla::Pantalla& pantalla);
    // The console's cells and cursor after a command, as the program's screen and as what is
    // already shown.
    void leer(Ejecucion& e);
    // The cursor on a fresh line under the program's screen, for the prompt.
    void dejar();

  private:
    COORD en_consola(int x, int y) const;
    SMALL_RECT zona_de(int x0, int y0, int x1, int y1) const;
    bool por_escribir(const pantalla::Pantalla& pantalla, int x, int y) const;
    void volcar_fila(const pantalla::Pantalla& pantalla, int y);

    HANDLE salida_;
    WORD atributo_inicial_ = 0x07;
    COORD origen_{0, 0};
    int ancho_ = pantalla::columnas;
    int alto_ = pantalla::filas;
    static constexpr std::size_t celdas =
        static_cast<std::size_t>(pantalla::columnas) * pantalla::filas;

    std::array<pantalla::Celda, celdas> anterior_{};  // the model as last flushed
};

}  // namespace consola
