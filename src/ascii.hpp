// The five block-letter banners, each drawn row under row with attributed output.
#pragma once

void firma(int x, int y, int color);                     // the author's handle
void presnta(int x, int y, int color);                   // PRESENTA
void corcha(int x, int y, int color);                    // the opening bracket
void corchc(int x, int y, int color);                    // the closing bracket
void asciidurmar(int x, int y, int colora, int colorb);  // DURMAR 8
