// The exit codes of Windows' command interpreter and of its shutdown and logoff tools that Durmar
// meets, by name. On POSIX a status keeps only their low 8 bits: compare through
// consola::es_codigo.
#pragma once

namespace comandos::codigo {

inline constexpr int hecho = 0;
inline constexpr int acceso_denegado = 5;        // ERROR_ACCESS_DENIED
inline constexpr int equipo_inalcanzable = 53;   // ERROR_BAD_NETPATH
inline constexpr int parametro_incorrecto = 87;  // ERROR_INVALID_PARAMETER
inline constexpr int ya_apagandose = 1115;       // ERROR_SHUTDOWN_IN_PROGRESS
inline constexpr int nada_que_anular = 1116;     // ERROR_NO_SHUTDOWN_IN_PROGRESS
inline constexpr int ya_programado = 1190;       // ERROR_SHUTDOWN_IS_SCHEDULED
inline constexpr int orden_desconocida = 9009;   // cmd: not a command, program or batch file

}  // namespace comandos::codigo
