// How the program tells its own interpreters from any other COMSPEC without giving a line to one
// it does not know. Every interpreter it runs is offered a side channel: a pipe at the descriptor
// that DURMAR_CANAL names, which only the program reads. The project's interpreters write one
// line there before anything else, saying what they are; any other program has never heard of
// the variable, and its silence leaves it unknown. A program that happened to write to that
// descriptor would still have to write one of these lines to the byte.
#pragma once

#include <string_view>

namespace comandos::canal {

inline constexpr const char* variable = "DURMAR_CANAL";
// Where the program puts the channel in the interpreter: the first descriptor past the
// standard three.
inline constexpr int descriptor = 3;

enum class Clase {
    desconocida,  // said nothing: a COMSPEC of the user's own, run with lines only
    simula,       // the stand-in: carries nothing out, keeps its pending shutdowns on drive C:
    ensaya,       // carries the lines out for real, and rehearses them under DURMAR_ENSAYO
};

inline constexpr std::string_view dice_simula = "durmar-cmd: simula\n";
inline constexpr std::string_view dice_ensaya = "durmar-logind: ensaya\n";

// What was read on the channel, whole: anything but one of the lines above is unknown.
constexpr Clase clase_de(std::string_view dicho) {
    if (dicho == dice_simula) return Clase::simula;
    if (dicho == dice_ensaya) return Clase::ensaya;
    return Clase::desconocida;
}

}  // namespace comandos::canal
