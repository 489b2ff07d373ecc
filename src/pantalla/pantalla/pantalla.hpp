// The 80x25 text screen as the program sees it: cells, cursor and current attribute.
// Pure state and arithmetic; the backends only ever read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pantalla {

inline constexpr int columnas = 80;
inline constexpr int filas = 25;
inline constexpr std::size_t total_celdas = std::size_t{columnas} * filas;

// A DOS attribute byte (fg bits 0-3, bg bits 4-6, blink bit 7) plus two flags for "the terminal's
// own colour", which the foreground and the background keep until the program first sets them.
struct Atributo {
    std::uint8_t dos = 0x07;
    bool texto_propio = true;
    bool fondo_propio = true;

    int texto() const { return dos & 0x0F; }
    int fondo() const { return (dos >> 4) & 0x07; }
    bool parpadeo() const { return (dos & 0x80) != 0; }
    friend bool operator==(const Atributo&, const Atributo&) = default;
};

struct Celda {
    std::uint8_t caracter = ' ';
    Atributo atributo;
    // False until the program writes the cell: the terminal keeps whatever it showed there.
    bool conocida = false;
    friend bool operator==(const Celda&, const Celda&) = default;
};

class Pantalla {
  public:
    void textcolor(int c);
    void textbackground(int c);
    void gotoxy(int x, int y);
    void clrscr();
    // Attributed output: every byte in the current attribute; 13 goes to column 1, 10 one row
    // down in the same column; wraps at column 80 and scrolls at the bottom.
    void escribir_con_atributo(std::string_view bytes);
    // Plain output: cells keep their colours; "\n" is a new line at column 1, "\r" column 1.
    void escribir_simple(std::string_view bytes);
    // Line-editing echo: moves back one cell and blanks it, across a wrapped line too.
    void retroceder();
    // Takes over cells and cursor that something outside the program put on the screen.
    void reponer(const std::vector<Celda>& celdas, int x, int y);

    const Celda& celda(int x, int y) const { return celdas_[indice(x, y)]; }
    std::span<const Celda, columnas> fila(int y) const {
        return std::span<const Celda, columnas>(&celdas_[indice(1, y)], columnas);
    }
    // A stamp for a row, renewed whenever its cells are written and never given twice in a run,
    // whichever screen they belong to: a row that shows the stamp it had holds the cells it had.
    std::uint64_t sello(int y) const { return sellos_[static_cast<std::size_t>(y - 1)]; }
    int x() const { return x_; }
    int y() const { return y_; }
    Atributo atributo() const { return atributo_; }

  private:
    static std::size_t indice(int x, int y) {
        return static_cast<std::size_t>(y - 1) * columnas + static_cast<std::size_t>(x - 1);
    }
    void avanzar(Atributo relleno);
    void bajar(Atributo relleno);
    void desplazar(Atributo relleno);
    void sellar(int y);
    void sellar_todas();

    std::array<Celda, total_celdas> celdas_{};
    std::array<std::uint64_t, filas> sellos_{};
    int x_ = 1;
    int y_ = 1;
    Atributo atributo_{};
};

}  // namespace pantalla
