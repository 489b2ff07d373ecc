// Pieces shared by the screens, one file each under mislibre/: the frame and title bar, the
// greeting, the intro, the choice between two entries, and the Windows family.
#pragma once

#include "mislibre/eleccion.hpp"
#include "mislibre/intro.hpp"
#include "mislibre/marco.hpp"
#include "mislibre/saludo.hpp"
#include "mislibre/version_windows.hpp"
