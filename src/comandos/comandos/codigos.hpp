// The exit codes of Windows' command interpreter and of its shutdown and logoff tools that Durmar
// meets, by name. On POSIX a status keeps only their low 8 bits: compare through
// consola::es_codigo.
#pragma once

#include <array>
#include <cstddef>

namespace comandos::codigo {

inline constexpr int hecho = 0;
inline constexpr int acceso_denegado = 5;        // ERROR_ACCESS_DENIED
inline constexpr int equipo_inalcanzable = 53;   // ERROR_BAD_NETPATH
inline constexpr int parametro_incorrecto = 87;  // ERROR_INVALID_PARAMETER
inline constexpr int ya_apagandose = 1115;       // ERROR_SHUTDOWN_IN_PROGRESS
inline constexpr int nada_que_anular = 1116;     // ERROR_NO_SHUTDOWN_IN_PROGRESS
inline constexpr int ya_programado = 1190;       // ERROR_SHUTDOWN_IS_SCHEDULED
inline constexpr int orden_desconocida = 9009;   // cmd: not a command, program or batch file

// The failures above; no two share their low 8 bits, nor any with 0.
inline constexpr std::array conocidos{acceso_denegado,  equipo_inalcanzable, parametro_incorrecto,
                                      ya_apagandose,    nada_que_anular,     ya_programado,
                                      orden_desconocida};
static_assert(
    [] {
        for (std::size_t i = 0; i < conocidos.size(); ++i)
            for (std::size_t j = i + 1; j < conocidos.size(); ++j)
                if ((conocidos[i] & 0xFF) == (conocidos[j] & 0xFF)) return false;
        for (int c : conocidos)
            if ((c & 0xFF) == 0) return false;
        return true;
    }(),
    "a POSIX status could not tell these codes apart");

}  // namespace comandos::codigo
