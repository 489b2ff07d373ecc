// The credits: the sword, the two typed lines and the countdown; it ends the process with 48.
#pragma once

[[noreturn]] void cred();
