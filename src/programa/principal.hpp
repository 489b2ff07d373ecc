// The order of one run, from the intro to the credits.
#pragma once

// The body of main: the intro, the family, its menu and the credits, which end the process.
[[noreturn]] void principal();
