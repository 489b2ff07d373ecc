// Which Windows family this is: found from the marker files on drive C:, else saved in
// durmar.cnf by an earlier run, else chosen by hand on the manual selector and saved there.
#pragma once

#include <string_view>

// The family code: what detection finds, what the manual selector returns and what durmar.cnf
// holds.
namespace codigo_familia {
inline constexpr int vista = 1;
inline constexpr int xp = 2;
inline constexpr int sin_determinar = 3;  // no sign found: durmar.cnf or the user decides
}  // namespace codigo_familia

// The family code the marker files on drive C: give, without a screen.
int verwindows();
// The family code saved in durmar.cnf, or the one chosen by hand on the manual selector.
int selcwin();
// The family code at the start of the file `arch`.
int cargarcnum(std::string_view arch);
// Saves the family code `num` as the whole file `arch`; 0 when saved, -1 after the failure screen.
int guardn(int num, std::string_view arch);
