// The XP family (Windows 2000, XP and 2003 Server): its menu and actions.
#pragma once

#include <string_view>

// The local options menu of this family, with the action chosen on it.
int winxp();
// The scheduled shutdown of this computer.
int durmarxp(std::string_view nxm, int cpn);
// The cancel of this computer's pending shutdown.
int anularxp(std::string_view nxm, int cpn);
// The log-off after a delay.
int cerrarxp(std::string_view nxm, int cpn);
// The remote options selector, then the remote shutdown or cancel.
int winxpremoto(std::string_view nxm, int cpn);
// The remote options selector alone: 1 to schedule, 2 to cancel.
int selectorxp();
