/*
 * Copies the screen model to a rectangle of the console buffer and reads it back after a command
 * has drawn there. anclar fixes the rectangle's origin and its usable size, and the other methods
 * translate through them. anterior_ holds the cells last sent or read, which lets volcar write
 * only what differs. The model counts from 1, the code here from 0.
 */
#include "consola/windows/ventana.hpp"

#include <algorithm>

#include "consola_windows/celdas.hpp"

namespace consola {

using consola_windows::desde_consola;

using consola_windows::a_consola;
using consola_windows::CeldaConsola;
using pantalla::Celda;
using pantalla::columnas;
using pantalla::filas;
using pantalla::Pantalla;

namespace {

// Row by row, from 0: with 80 columns, x 5 and y 2 give 165.
std::size_t indice(int x, int y) {
    return static_cast<std::size_t>(y) * columnas + static_cast<std::size_t>(x);
}

CHAR_INFO char_info(const CeldaConsola& c) {
    CHAR_INFO r{};
    r.Char.UnicodeChar = static_cast<WCHAR>(c.caracter);
    r.Attributes = c.atributo;
    return r;
}

}  // namespace

Ventana::Ventana(HANDLE salida) : salida_(salida) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(salida_, &info);
    // The low byte holds the text and background colours; the other attribute bits are dropped.
    atributo_inicial_ = static_cast<WORD>(info.wAttributes & 0xFF);
    anclar();
}

void Ventana::anclar() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(salida_, &info);
    // The buffer is only ever enlarged, and the information is read again because the enlarging
    // changes it.
    if (info.dwSize.X < columnas || info.dwSize.Y < filas) {
        COORD mayor{std::max<SHORT>(info.dwSize.X, columnas),
                    std::max<SHORT>(info.dwSize.Y, filas)};
        if (SetConsoleScreenBufferSize(salida_, mayor)) GetConsoleScreenBufferInfo(salida_, &info);
    }
    auto sobra = [](SHORT tamano, int ocupado) {
        return static_cast<SHORT>(std::max(0, tamano - ocupado));
    };
    // Starts at the visible window but moves back if the picture would run past the buffer: 120
    // columns with the window at 60 leave 40 to spare, so the origin is 40. If the buffer stayed
    // narrower than the picture, the origin is 0 and ancho_ is cut to what there is.
    origen_.X = std::clamp<SHORT>(info.srWindow.Left, 0, sobra(info.dwSize.X, columnas));
    origen_.Y = std::clamp<SHORT>(info.srWindow.Top, 0, sobra(info.dwSize.Y, filas));
    ancho_ = std::min<int>(columnas, info.dwSize.X - origen_.X);
    alto_ = std::min<int>(filas, info.dwSize.Y - origen_.Y);
}

void Ventana::volcar(const Pantalla& pantalla) {
    for (int y = 0; y < alto_; ++y) volcar_fila(pantalla, y);
    // A cursor outside the part that fits is not moved.
    if (pantalla.x() <= ancho_ && pantalla.y() <= alto_)
        SetConsoleCursorPosition(salida_, en_consola(pantalla.x() - 1, pantalla.y() - 1));
}

void Ventana::leer(Ejecucion& e) {
    std::array<CHAR_INFO, celdas> leidas{};
    SMALL_RECT zona = zona_de(0, 0, ancho_ - 1, alto_ - 1);
    if (!ReadConsoleOutputW(salida_, leidas.data(), COORD{columnas, filas}, COORD{0, 0}, &zona))
        return;
    // Starts from the last known cells so that those beyond ancho_ and alto_, which were not read,
    // still have a value.
    e.pantalla.assign(anterior_.begin(), anterior_.end());
    for (int y = 0; y < alto_; ++y)
        for (int x = 0; x < ancho_; ++x) {
            const CHAR_INFO& ci = leidas[indice(x, y)];
            Celda c = desde_consola({static_cast<char16_t>(ci.Char.UnicodeChar), ci.Attributes});
            e.pantalla[indice(x, y)] = c;
            // Keeps anterior_ in step with what the command left, so the next volcar compares
            // against the real screen.
            anterior_[indice(x, y)] = c;
        }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(salida_, &info);
    // Back to the model's count from 1: with the origin at 40, a cursor in buffer column 45 gives
    // 6.
    e.x = info.dwCursorPosition.X - origen_.X + 1;
    e.y = info.dwCursorPosition.Y - origen_.Y + 1;
}

void Ventana::dejar() {
    // From the last row, so that the line break takes the cursor below the picture.
    SetConsoleCursorPosition(salida_, en_consola(0, alto_ - 1));
    DWORD escritos = 0;
    WriteConsoleW(salida_, L"\r\n", 2, &escritos, nullptr);
}

COORD Ventana::en_consola(int x, int y) const {
    return COORD{static_cast<SHORT>(origen_.X + x), static_cast<SHORT>(origen_.Y + y)};
}

// Both corners belong to the rectangle.
SMALL_RECT Ventana::zona_de(int x0, int y0, int x1, int y1) const {
    COORD a = en_consola(x0, y0);
    COORD b = en_consola(x1, y1);
    return SMALL_RECT{a.X, a.Y, b.X, b.Y};
}

bool Ventana::por_escribir(const Pantalla& pantalla, int x, int y) const {
    const Celda& c = pantalla.celda(x + 1, y + 1);
    // Cells the model does not know are left as the console shows them.
    return c.conocida && !(c == anterior_[indice(x, y)]);
}

// Each run of changed cells in one call, so that the cells between runs stay untouched.
void Ventana::volcar_fila(const Pantalla& pantalla, int y) {
    std::array<CHAR_INFO, columnas> fila{};
    for (int x = 0; x < ancho_;) {
        if (!por_escribir(pantalla, x, y)) {
            ++x;
            continue;
        }
        int desde = x;
        for (; x < ancho_ && por_escribir(pantalla, x, y); ++x) {
            const Celda& c = pantalla.celda(x + 1, y + 1);
            fila[static_cast<std::size_t>(x)] = char_info(a_consola(c, atributo_inicial_));
            anterior_[indice(x, y)] = c;
        }
        // x has gone one past the run, hence x - 1. Changes in columns 3 to 5 and 9 make two
        // calls, 3 to 5 and 9 to 9, each taking its cells from the same columns of fila.
        SMALL_RECT zona = zona_de(desde, y, x - 1, y);
        WriteConsoleOutputW(salida_, fila.data(), COORD{columnas, 1},
                            COORD{static_cast<SHORT>(desde), 0}, &zona);
    }
}

}  // namespace consola
