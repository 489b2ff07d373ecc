/*
 * Draws block-letter banners kept as compile-time tables of text rows. Each public function sets
 * its colour on the console first, then passes its table to dibujar, which places the rows one
 * below another from the given column and line. The colour is not put back afterwards, so it stays
 * current for the caller's next output.
 */
#include "ascii.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include "consola/consola.hpp"
#include "durmar.hpp"
#include "piezas.hpp"

namespace {

// A table given fewer rows than N ends in empty views, which the width checks below reject.
template <std::size_t N>
using Arte = std::array<std::string_view, N>;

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
    // Bytes equal screen cells here because the art is plain ASCII and an escaped backslash counts
    // once.
    for (std::size_t i = 0; i < N; ++i)
        if (filas[i].size() != esperados[i]) return false;
    return true;
}

constexpr Arte<5> arte_firma = {
    "    ____  _____ ____  _____ _   _  ___             ",
    "   / ___|| ____|  _ \\| ____| \\ | |/ _ \\               ",
    "   \\___ \\|  _| | |_) |  _| |  \\| | | | |               ",
    "   ____) | |___|  _ <| |___| |\\  | |_| |                ",
    "   |____/|_____|_| \\_\\_____|_| \\_|\\___/                 ",
};
static_assert(anchos(arte_firma, {51, 54, 55, 56, 56}));
static_assert(durmar::autor == "SERENO", "the signature banner spells the handle: redraw it");

// The blank last row wipes the line under the letters. The first row is the widest at 61 cells, so
// on 80 columns x can be at most 20.
constexpr Arte<6> arte_presnta = {
    "      ____  ____  _____ ____  _____ _   _ _____  _           ",
    "     |  _ \\|  _ \\| ____/ ___|| ____| \\ | |_   _|/ \\        ",
    "     | |_) | |_) |  _| \\___ \\|  _| |  \\| | | | / _ \\       ",
    "     |  __/|  _ <| |___ ___) | |___| |\\  | | |/ ___ \\      ",
    "     |_|   |_| \\_\\_____|____/|_____|_| \\_| |_/_/   \\_\\    ",
    "                                                           ",
};
static_assert(anchos(arte_presnta, {61, 59, 59, 59, 58, 59}));

constexpr Arte<6> arte_corcha = {
    "   __", "  / /", " | |", "< <", " | |", "  \\_\\",
};
static_assert(anchos(arte_corcha, {5, 5, 4, 3, 4, 5}));

// Rows stop at their last stroke: row 0 touches 2 cells and row 3 touches 5.
constexpr Arte<6> arte_corchc = {
    "__", "\\ \\", " | |", "  > >", " | |", "/_/",
};
static_assert(anchos(arte_corchc, {2, 3, 4, 5, 4, 3}));

constexpr Arte<5> arte_durmar = {
    "    ___  __ _____   __  ______    ___    ___",
    "   / _ \\/ // / _ \\ /  |/  /   |  / _ \\  ( _ )",
    "  / // / // / , _// /|_/ / /| | / , _/ / _  |",
    " / // / // / /| |/ /  / / ___ |/ /| | / (_) /",
    "/____/\\___/_/ |_/_/  /_/_/  |_/_/ |_| \\___/  ",
};
static_assert(anchos(arte_durmar, {44, 45, 45, 45, 45}));

}  // namespace

void firma(int x, int y, int color) {
    consola::textcolor(color);
    dibujar(x, y, arte_firma);
}

void presnta(int x, int y, int color) {
    consola::textcolor(color);
    dibujar(x, y, arte_presnta);
}

void corcha(int x, int y, int color) {
    consola::textcolor(color);
    dibujar(x, y, arte_corcha);
}

void corchc(int x, int y, int color) {
    consola::textcolor(color);
    dibujar(x, y, arte_corchc);
}

void asciidurmar(int x, int y, int colora, int colorb) {
    consola::textcolor(colora);
    // The blanks show this background behind the letters; the other banners keep whichever one is
    // current.
    consola::textbackground(colorb);
    dibujar(x, y, arte_durmar);
}
