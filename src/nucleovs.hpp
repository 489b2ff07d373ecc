// The Vista family: its menu and actions.
#pragma once

#include <string_view>

int winvista();
int durmarvs(std::string_view nxm, int cpn);
int anularvs(std::string_view nxm, int cpn);
int cerrarvs(std::string_view nxm, int cpn);
int winvistaremoto(std::string_view nxm, int cpn);
int selectorvs();
