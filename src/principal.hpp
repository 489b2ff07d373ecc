// The order of one run, from the intro to the credits.
#pragma once

[[noreturn]] void principal();
