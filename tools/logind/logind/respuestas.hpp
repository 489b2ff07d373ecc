// What durmar-logind answers, in Spanish and with Windows' exit code for each: the failures to
// reach or ask a logind, the notes that go before an answer, and the outcomes of a schedule, of
// a rehearsal, of a cancel and of a log-off, each as sure as what happened. `host` is the other
// computer whose logind was asked, or none for this computer's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "comandos/comandos.hpp"
#include "logind/conexion.hpp"
#include "logind/llamadas.hpp"
#include "logind/logind.hpp"
#include "sustituto/ordenes.hpp"

namespace logind::respuestas {

using sustituto::Respuesta;

// Reaching a logind.
Respuesta host_no_valido(comandos::VeredictoDeHost veredicto);
Respuesta inalcanzable(const std::string& host, const std::string& porque);
Respuesta sin_bus_del_sistema(const std::string& porque);

// What was being asked of logind.
enum class Paso {
    leer_lo_programado,
    programar,
    anular,
    anular_el_ensayo,
    buscar_la_sesion,
    leer_la_sesion,
    cerrar_la_sesion,
};
// Windows' code and a message for a call that did not end in a reply while doing `paso`.
Respuesta fallo(const std::optional<std::string>& host, Paso paso, const ResultadoDeLlamada& r);

// Notes, each a line of its own.
std::string nota_sin_cerrojo(const std::string& porque);
std::string nota_sin_comentario(const std::optional<std::string>& host,
                                const ResultadoDeLlamada& r);
std::string nota_aviso_no_devuelto(const std::optional<std::string>& host, const Aviso& previo,
                                   const ResultadoDeLlamada& r);
std::string nota_sin_hora(const std::string& host, const ResultadoDeLlamada& r);
std::string nota_programado_sin_respuesta(const std::optional<std::string>& host);

// A schedule. `hora_de_alla`: the deadline is by the clock of the host's own computer.
Respuesta ya_programado(const std::optional<std::string>& host,
                        const ProgramadoEnLogind& pendiente);
Respuesta sustituido(const std::optional<std::string>& host, const ProgramadoEnLogind& otro);
Respuesta programado(const std::optional<std::string>& host, const Programacion& p,
                     bool hora_de_alla);
// Its reply lost (`s`), then: no new connection, or no read-back, or not what was asked.
Respuesta programado_incierto_sin_conexion(const std::optional<std::string>& host,
                                           const ResultadoDeLlamada& s, const std::string& porque);
Respuesta programado_incierto_sin_lectura(const std::optional<std::string>& host,
                                          const ResultadoDeLlamada& s);
Respuesta no_programado(const std::optional<std::string>& host, const ResultadoDeLlamada& s,
                        const ProgramadoEnLogind& pendiente);

// A rehearsal whose schedule's outcome is unknown (`incierto` says why), then cancelled.
Respuesta ensayo_incierto_sin_conexion(const Respuesta& incierto);
Respuesta ensayo_incierto_sin_anular(const std::optional<std::string>& host,
                                     const ResultadoDeLlamada& a);
Respuesta ensayo_incierto_no_programado(const std::optional<std::string>& host);
Respuesta ensayo_incierto_anulado(const std::optional<std::string>& host);

// A rehearsal read back and cancelled. `puesto`: the wall message logind took, when read.
Respuesta ensayo_inmediato(const std::optional<std::string>& host, std::string_view tipo);
Respuesta ensayo_distinto(const std::optional<std::string>& host,
                          const ProgramadoEnLogind& pendiente);
Respuesta ensayo_sin_anular(const std::optional<std::string>& host, const ResultadoDeLlamada& a);
Respuesta ensayo_hecho(const std::optional<std::string>& host, const Programacion& p,
                       const std::optional<Aviso>& puesto);

// A cancel; with its reply lost (`a`), what the read-back found.
Respuesta nada_que_anular();
Respuesta anulado(const std::optional<std::string>& host);
Respuesta anulacion_incierta_sin_conexion(const std::optional<std::string>& host,
                                          const ResultadoDeLlamada& a, const std::string& porque);
Respuesta anulacion_incierta_sin_lectura(const std::optional<std::string>& host,
                                         const ResultadoDeLlamada& a);
Respuesta no_anulado(const std::optional<std::string>& host, const ResultadoDeLlamada& a,
                     const ProgramadoEnLogind& pendiente);
Respuesta anulado_sin_respuesta(const std::optional<std::string>& host,
                                const ResultadoDeLlamada& a);

// A log-off of the caller's own session.
Respuesta ninguna_sesion(const ResultadoDeLlamada& s);
Respuesta ensayo_de_sesion(const std::string& sesion);
Respuesta sesion_cerrada(const std::string& sesion);

}  // namespace logind::respuestas
