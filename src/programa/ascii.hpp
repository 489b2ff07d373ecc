// The five block-letter banners, each drawn row under row with attributed output.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// Each banner's rows, blanks included; the layouts of the frame, the intro and the countdowns
// are measured against their widths.
namespace arte {

template <std::size_t N>
using Arte = std::array<std::string_view, N>;

inline constexpr Arte<5> firma = {
    "    ____  _____ ____  _____ _   _  ___             ",
    "   / ___|| ____|  _ \\| ____| \\ | |/ _ \\               ",
    "   \\___ \\|  _| | |_) |  _| |  \\| | | | |               ",
    "   ____) | |___|  _ <| |___| |\\  | |_| |                ",
    "   |____/|_____|_| \\_\\_____|_| \\_|\\___/                 ",
};

inline constexpr Arte<6> presnta = {
    "      ____  ____  _____ ____  _____ _   _ _____  _           ",
    "     |  _ \\|  _ \\| ____/ ___|| ____| \\ | |_   _|/ \\        ",
    "     | |_) | |_) |  _| \\___ \\|  _| |  \\| | | | / _ \\       ",
    "     |  __/|  _ <| |___ ___) | |___| |\\  | | |/ ___ \\      ",
    "     |_|   |_| \\_\\_____|____/|_____|_| \\_| |_/_/   \\_\\    ",
    "                                                           ",
};

inline constexpr Arte<6> corcha = {
    "   __", "  / /", " | |", "< <", " | |", "  \\_\\",
};

inline constexpr Arte<6> corchc = {
    "__", "\\ \\", " | |", "  > >", " | |", "/_/",
};

inline constexpr Arte<5> durmar = {
    "    ___  __ _____   __  ______    ___    ___",
    "   / _ \\/ // / _ \\ /  |/  /   |  / _ \\  ( _ )",
    "  / // / // / , _// /|_/ / /| | / , _/ / _  |",
    " / // / // / /| |/ /  / / ___ |/ /| | / (_) /",
    "/____/\\___/_/ |_/_/  /_/_/  |_/_/ |_| \\___/  ",
};

}  // namespace arte

void firma(int x, int y, int color);                     // the author's handle
void presnta(int x, int y, int color);                   // PRESENTA
void corcha(int x, int y, int color);                    // the opening bracket
void corchc(int x, int y, int color);                    // the closing bracket
void asciidurmar(int x, int y, int colora, int colorb);  // DURMAR 8
