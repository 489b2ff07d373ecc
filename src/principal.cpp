/*
 * Takes one run from the intro through the family code to cred, which never returns.
 */
#include "principal.hpp"

#include "cred.hpp"
#include "mislibre.hpp"
#include "nucleovs.hpp"
#include "nucleoxp.hpp"

void principal() {
    presenta();
    int selc = verwindows();
    if (selc >= 3) selc = selcwin();
    if (selc == 1)
        winvista();
    else
        winxp();
    cred();
}
