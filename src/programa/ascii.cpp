#include "ascii.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include "consola/consola.hpp"
#include "durmar.hpp"
#include "piezas.hpp"

namespace {

using arte::Arte;

// Each row is written whole, blanks included: the blanks wipe whatever an earlier frame of the
// intro left in those cells.
template <std::size_t N>
void dibujar(int x, int y, const Arte<N>& filas) {
    for (std::size_t i = 0; i < N; ++i) {
        en(x, y + static_cast<int>(i), filas[i]);
    }
}

// The layouts of the frame, the intro and the countdowns are measured against these widths.
template <std::size_t N>
constexpr bool anchos(const Arte<N>& filas, const std::array<std::size_t, N>& esperados) {
    for (std::size_t i = 0; i < N; ++i)
        if (filas[i].size() != esperados[i]) return false;
    return true;
}

static_assert(anchos(arte::firma, {51, 54, 55, 56, 56}));
static_assert(durmar::autor == "SERENO", "the signature banner spells the handle: redraw it");

static_assert(anchos(arte::presnta, {61, 59, 59, 59, 58, 59}));

static_assert(anchos(arte::corcha, {5, 5, 4, 3, 4, 5}));

static_assert(anchos(arte::corchc, {2, 3, 4, 5, 4, 3}));

static_assert(anchos(arte::durmar, {44, 45, 45, 45, 45}));

}  // namespace

void firma(int x, int y, int color) {
    consola::textcolor(color);
    dibujar(x, y, arte::firma);
}

void presnta(int x, int y, int color) {
    consola::textcolor(color);
    dibujar(x, y, arte::presnta);
}

void corcha(int x, int y, int color) {
    consola::textcolor(color);
    dibujar(x, y, arte::corcha);
}

void corchc(int x, int y, int color) {
    consola::textcolor(color);
    dibujar(x, y, arte::corchc);
}

void asciidurmar(int x, int y, int colora, int colorb) {
    consola::textcolor(colora);
    consola::textbackground(colorb);
    dibujar(x, y, arte::durmar);
}
