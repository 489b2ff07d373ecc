// The XP family (Windows 2000, XP and 2003 Server): its menu and actions.
#pragma once

#include <string_view>

int winxp();
int durmarxp(std::string_view nxm, int cpn);
int anularxp(std::string_view nxm, int cpn);
int cerrarxp(std::string_view nxm, int cpn);
int winxpremoto(std::string_view nxm, int cpn);
int selectorxp();
