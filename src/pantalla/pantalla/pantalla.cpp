#include "pantalla/pantalla.hpp"

#include <algorithm>

namespace pantalla {

namespace {

std::uint64_t ultimo_sello = 0;

}  // namespace

void Pantalla::sellar(int y) {
    sellos_[static_cast<std::size_t>(y - 1)] = ++ultimo_sello;
}

void Pantalla::sellar_todas() {
    for (int y = 1; y <= filas; ++y) sellar(y);
}

void Pantalla::textcolor(int c) {
    // Keeps the background bits and replaces both the foreground and the blink bit: colour 14 on
    // 0x17 gives 0x1E.
    atributo_.dos = static_cast<std::uint8_t>((atributo_.dos & 0x70) | (c & 0x8F));
    atributo_.texto_propio = false;
}

void Pantalla::textbackground(int c) {
    // Keeps foreground and blink; the mask drops the fourth colour bit, so 12 acts as 4 and turns
    // 0x1E into 0x4E.
    atributo_.dos = static_cast<std::uint8_t>((atributo_.dos & 0x8F) | ((c * 16) & 0x7F));
    atributo_.fondo_propio = false;
}

void Pantalla::gotoxy(int x, int y) {
    if (x < 1 || x > columnas || y < 1 || y > filas) return;
    x_ = x;
    y_ = y;
}

void Pantalla::clrscr() {
    celdas_.fill(Celda{' ', atributo_, true});
    sellar_todas();
    x_ = 1;
    y_ = 1;
}

void Pantalla::desplazar(Atributo relleno) {
    // The ranges overlap, which a forward copy allows because the destination starts before the
    // source.
    std::copy(celdas_.begin() + columnas, celdas_.end(), celdas_.begin());
    std::fill(celdas_.end() - columnas, celdas_.end(), Celda{' ', relleno, true});
    sellar_todas();
}

void Pantalla::bajar(Atributo relleno) {
    if (y_ == filas)
        desplazar(relleno);
    else
        ++y_;
}

void Pantalla::avanzar(Atributo relleno) {
    if (x_ < columnas) {
        ++x_;
        return;
    }
    x_ = 1;
    bajar(relleno);
}

void Pantalla::escribir_con_atributo(std::string_view bytes) {
    for (char b : bytes) {
        auto c = static_cast<std::uint8_t>(b);
        if (c == 13) {
            x_ = 1;
        } else if (c == 10) {
            bajar(atributo_);
        } else {
            celdas_[indice(x_, y_)] = Celda{c, atributo_, true};
            sellar(y_);
            avanzar(atributo_);
        }
    }
}

void Pantalla::escribir_simple(std::string_view bytes) {
    for (char b : bytes) {
        auto c = static_cast<std::uint8_t>(b);
        // A scroll caused by plain output fills the new row in the colours of the cell the
        // cursor stands on, as the PC's teletype output does.
        Atributo aqui = celda(x_, y_).conocida ? celda(x_, y_).atributo : Atributo{};
        if (c == '\n') {
            x_ = 1;
            bajar(aqui);
        } else if (c == '\r') {
            x_ = 1;
        } else {
            Celda& celda = celdas_[indice(x_, y_)];
            celda.caracter = c;
            if (!celda.conocida) celda.atributo = Atributo{};
            celda.conocida = true;
            sellar(y_);
            avanzar(aqui);
        }
    }
}

void Pantalla::retroceder() {
    if (x_ > 1) {
        --x_;
    } else if (y_ > 1) {
        x_ = columnas;
        --y_;
    } else {
        return;
    }
    Celda& celda = celdas_[indice(x_, y_)];
    celda.caracter = ' ';
    if (!celda.conocida) celda.atributo = Atributo{};
    celda.conocida = true;
    sellar(y_);
}

void Pantalla::reponer(const std::vector<Celda>& celdas, int x, int y) {
    // A shorter list leaves the remaining cells as they were, and a longer one is cut at the
    // screen's size.
    std::copy_n(celdas.begin(), std::min(celdas.size(), celdas_.size()), celdas_.begin());
    sellar_todas();
    gotoxy(x, y);
}

}  // namespace pantalla
