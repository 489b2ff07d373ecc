// The Vista family: its menu and actions.
#pragma once

#include <string_view>

// The local options menu of this family, with the action chosen on it.
int winvista();
// The scheduled shutdown of this computer.
int durmarvs(std::string_view nxm, int cpn);
// The cancel of this computer's pending shutdown.
int anularvs(std::string_view nxm, int cpn);
// The log-off after a delay.
int cerrarvs(std::string_view nxm, int cpn);
// The remote options selector, then the remote shutdown or cancel.
int winvistaremoto(std::string_view nxm, int cpn);
// The remote options selector alone: 1 to schedule, 2 to cancel.
int selectorvs();
