/*
 * Runs one session from intro to credits, with selcwin supplying the family code only when
 * verwindows returns one at or above sin_determinar, and any code other than vista leading to the
 * XP menu.
 */
#include "principal.hpp"

#include "cred.hpp"
#include "mislibre.hpp"
#include "nucleovs.hpp"
#include "nucleoxp.hpp"

void principal() {
    presenta();
    int selc = verwindows();  // the family code
    if (selc >= codigo_familia::sin_determinar) selc = selcwin();
    if (selc == codigo_familia::vista)
        winvista();
    else
        winxp();
    cred();
}
