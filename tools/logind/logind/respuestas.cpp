/*
 * Turns the outcome of a logind call into Spanish text joined to an exit code, without calling
 * logind itself. Helpers in the unnamed namespace supply sentence pieces, such as the verb for a
 * shutdown type, whose logind answered and the cause of an error. The public functions join those
 * pieces, handing failures to fallar and successes to decir. A failed call goes through fallo,
 * which words timeouts and lost connections itself and leaves named D-Bus errors to
 * error_recibido. Notes are plain strings ending in a newline, so they can stand before an answer.
 * No state is kept here between calls.
 */
#include "logind/respuestas.hpp"

#include <systemd/sd-bus.h>

#include "comandos/codigos.hpp"
#include "comandos/palabras_de_windows.hpp"
#include "logind/equipos.hpp"
#include "logind/reloj.hpp"
#include "texto/cp850.hpp"

namespace logind::respuestas {

namespace {

using sustituto::decir;
using sustituto::fallar;
using sustituto::fallo_propio;
namespace codigo = comandos::codigo;
namespace windows = comandos::windows;

// Matches the end of the type, so a prefixed rehearsal type gets the same verb as the real one:
// "dry-reboot" and "reboot" both give "reiniciar". Whatever matches neither ending, an empty type
// included, falls to "apagar", so callers must rule out "nothing pending" beforehand.
std::string infinitivo(std::string_view tipo) {
    if (tipo.ends_with("reboot")) return "reiniciar";
    if (tipo.ends_with("halt")) return "detener";
    return "apagar";
}

// The future-tense twin of infinitivo; both must test the same endings, or one shutdown would be
// named by different verbs in different messages.
std::string verbo(std::string_view tipo) {
    if (tipo.ends_with("reboot")) return "se reiniciará";
    if (tipo.ends_with("halt")) return "se detendrá";
    return "se apagará";
}

// hay() is asked first because infinitivo would turn an empty type into "apagar". With nothing
// pending the result is "nada", which lets callers put it straight after "tiene pendiente".
std::string describir(const ProgramadoEnLogind& p) {
    return p.hay() ? infinitivo(p.tipo) + " el " + hora_local(p.plazo) : "nada";
}

// Gives a noun phrase without a capital or a final stop, since callers use it both at the start
// and in the middle of a sentence.
std::string de_quien(const std::optional<std::string>& host) {
    return host ? "el logind de " + *host : std::string("logind");
}

// An error's name and words, or the words alone of a failure that has no name.
std::string causa(const ResultadoDeLlamada& r) {
    // With both parts present the result is "name: words"; with only one, the colon is left out.
    if (r.nombre.empty()) return r.texto;
    return r.texto.empty() ? r.nombre : r.nombre + ": " + r.texto;
}

// Each phrase starts with an infinitive because callers put it after "al", "no permite" or "no
// acepta". The Paso meant is the one of this namespace, which hides the enum of the same name in
// logind.
std::string que_se_hacia(Paso paso) {
    switch (paso) {
        case Paso::leer_lo_programado:
            return "leer el apagado programado";
        case Paso::programar:
            return "programar el apagado";
        case Paso::anular:
            return "anular el apagado";
        case Paso::anular_el_ensayo:
            return "anular el ensayo";
        case Paso::buscar_la_sesion:
            return "buscar la sesión";
        case Paso::leer_la_sesion:
            return "leer la sesión";
        case Paso::cerrar_la_sesion:
            return "cerrar la sesión";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new step is left without words.
    return "";
}

// The words a 53 adds for a host that may be a Windows PC, which has no ssh or logind.
std::string si_es_windows(const std::string& host) {
    // An empty path means there is none to show, so the usual location is written instead. For a
    // host "pc1" the suggested line begins "pc1 windows", followed by the optional credentials
    // file.
    std::string ruta = ruta_de_equipos();
    return "Si " + host + " es un PC con Windows, póngalo en " +
           (ruta.empty() ? std::string("~/.config/durmar/equipos") : ruta) + " con una línea «" +
           host + " windows [archivo de credenciales]» (man durmar-logind).";
}

// The remedy depends on where the permission is decided: for another computer it is that host's
// root or polkit rules, while here an active local session also counts.
std::string como_permitirlo(const std::optional<std::string>& host) {
    if (host)
        return "Para poder hacerlo, entre en " + *host +
               " como root o con un usuario al que una regla de polkit de " + *host +
               " se lo permita.";
    return "Para poder hacerlo: desde una sesión local activa (ante el propio equipo), como "
           "root, o con una regla de polkit que se lo permita a su usuario (la página "
           "doc/interpretes.md de la documentación de durmar trae un ejemplo). "
           "durmar-logind nunca pide contraseñas.";
}

// Ends the answers whose outcome stays unknown: it gives a command that reads the pending
// shutdown, how to read an empty type, and how to cancel. The host is only named in words; the
// busctl command itself is the same for both cases.
std::string como_comprobarlo(const std::optional<std::string>& host) {
    return "Compruébelo con «busctl get-property org.freedesktop.login1 /org/freedesktop/login1 "
           "org.freedesktop.login1.Manager ScheduledShutdown»" +
           (host ? " en " + *host : std::string()) +
           " (un tipo vacío es que no hay nada pendiente) y, si hace falta, anúlelo con "
           "«shutdown -a».";
}

// A call that logind, or the bus on its side, answered with an error.
Respuesta error_recibido(const std::optional<std::string>& host, const std::string& que,
                         const ResultadoDeLlamada& r) {
    // Worked out once, since each branch below quotes it whatever the exit code.
    const std::string motivo = causa(r);
    // logind may refuse outright or say that it would need to ask the user for authorisation. No
    // password is ever asked for, so both count as access denied and get the advice on how to be
    // allowed.
    if (r.es(SD_BUS_ERROR_ACCESS_DENIED) || r.es(SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED))
        return fallar(windows::acceso_denegado, de_quien(host) + " no permite " + que + " (" +
                                                    motivo + ").\n" + como_permitirlo(host));
    if (r.es(SD_BUS_ERROR_INVALID_ARGS))
        return fallar(windows::parametro_incorrecto,
                      de_quien(host) + " no acepta " + que + " (" + motivo + ").");
    // The bus answered but nobody owns logind's name there, so the message speaks of a missing
    // session manager and not of a refusal.
    if (r.es(SD_BUS_ERROR_SERVICE_UNKNOWN) || r.es(SD_BUS_ERROR_NAME_HAS_NO_OWNER))
        return fallar(fallo_propio,
                      "No hay gestor de sesiones (logind, "
                      "org.freedesktop.login1) en el bus del sistema" +
                          (host ? " de " + *host : std::string()) + " (" + motivo + ").");
    // Any other error name ends here, with its name and words quoted so that the cause is not
    // lost.
    return fallar(fallo_propio,
                  de_quien(host) + " respondió con un error al " + que + " (" + motivo + ").");
}

}  // namespace

Respuesta host_no_valido(comandos::VeredictoDeHost veredicto) {
    // The reason is converted to UTF-8 before it is joined, to match the other text built here.
    return fallar(windows::parametro_incorrecto, texto::a_utf8(comandos::motivo(veredicto)) + ".");
}

// 53 only for a computer that could not be reached; a host that answered wrongly is not.
Respuesta inalcanzable(const std::string& host, const std::string& porque) {
    return fallar(windows::equipo_inalcanzable, "No se pudo hablar con el logind de " + host +
                                                    " por ssh (" + porque + ").\n" +
                                                    si_es_windows(host));
}

Respuesta sin_bus_del_sistema(const std::string& porque) {
    return fallar(fallo_propio,
                  "No se pudo conectar con el bus del sistema (D-Bus): " + porque + ".");
}

// The switch words the outcomes that carry no D-Bus error name, using r.texto alone. A received
// error leaves the switch and is sorted by its name in error_recibido. Rehearsal answers also call
// this for its text alone and set their own exit code.
Respuesta fallo(const std::optional<std::string>& host, Paso paso, const ResultadoDeLlamada& r) {
    const std::string que = que_se_hacia(paso);
    switch (r.desenlace) {
        case Desenlace::sin_respuesta:
            return fallar(fallo_propio, de_quien(host) + " no respondió al " + que + " (" +
                                            r.texto + "): se dejó de esperar.");
        case Desenlace::conexion_perdida:
            return fallar(fallo_propio, "Se perdió la conexión con " + de_quien(host) + " al " +
                                            que + " (" + r.texto + ").");
        // Names this computer even when a host was asked, because the failure arose in sd-bus on
        // this side.
        case Desenlace::fallo_local:
            return fallar(fallo_propio,
                          "Falló sd-bus en este equipo al " + que + " (" + r.texto + ").");
        case Desenlace::error_recibido:  // told by its name
        case Desenlace::respuesta:       // no failure: never passed here
            break;
    }
    return error_recibido(host, que, r);
}

std::string nota_sin_cerrojo(const std::string& porque) {
    return "Aviso: se siguió sin cerrojo: " + porque + ".\n";
}

std::string nota_sin_comentario(const std::optional<std::string>& host,
                                const ResultadoDeLlamada& r) {
    return "Aviso: " + de_quien(host) + " no mostrará el comentario (" + causa(r) + ").\n";
}

// Quotes the earlier wall message in full, so that someone can still put it back by hand.
std::string nota_aviso_no_devuelto(const std::optional<std::string>& host, const Aviso& previo,
                                   const ResultadoDeLlamada& r) {
    return "Aviso: no se pudo devolver a " + de_quien(host) + " el mensaje de aviso que tenía («" +
           previo.mensaje + "») (" + causa(r) + ").\n";
}

// Takes a plain host and not an optional one: only another computer's clock can be out of reach in
// this way.
std::string nota_sin_hora(const std::string& host, const ResultadoDeLlamada& r) {
    return "Aviso: no se pudo leer la hora de " + host + " (" + causa(r) +
           "): se cuenta desde la de este equipo.\n";
}

std::string nota_programado_sin_respuesta(const std::optional<std::string>& host) {
    return de_quien(host) + " no respondió a tiempo, pero el apagado quedó programado.\n";
}

Respuesta ya_programado(const std::optional<std::string>& host,
                        const ProgramadoEnLogind& pendiente) {
    return fallar(windows::ya_programado,
                  de_quien(host) + " tiene pendiente " + describir(pendiente) + ".");
}

// Shares its exit code with ya_programado, but tells of a different order of events: the request
// was made and another one then took its place.
Respuesta sustituido(const std::optional<std::string>& host, const ProgramadoEnLogind& otro) {
    return fallar(windows::ya_programado, "Otro programó a la vez " + describir(otro) + " en " +
                                              de_quien(host) + ", que sustituyó al pedido.");
}

// For host "pc1", type "reboot", 60 seconds and no comment, the text is "El equipo pc1 se
// reiniciará en 60 segundos."
Respuesta programado(const std::optional<std::string>& host, const Programacion& p,
                     bool hora_de_alla) {
    std::string aviso = (host ? "El equipo " + *host : std::string("El equipo")) + " " +
                        verbo(p.tipo) + " en " + std::to_string(p.segundos) + " segundos";
    // A false hora_de_alla requires a host, because the text dereferences it. For this computer's
    // own logind the caller must pass true.
    if (!hora_de_alla)
        aviso += " por el reloj de este equipo (el de " + *host +
                 " no se pudo leer: se adelantará o retrasará lo que difieran)";
    aviso += ".";
    // The comment gets a line of its own, and none at all when it is empty.
    if (!p.comentario.empty()) aviso += "\nMensaje: " + std::string(p.comentario);
    return decir(aviso);
}

// Carries two causes: s.texto tells how the first connection was lost, and porque why the new one
// failed. Without a read-back neither success nor failure can be claimed.
Respuesta programado_incierto_sin_conexion(const std::optional<std::string>& host,
                                           const ResultadoDeLlamada& s, const std::string& porque) {
    return fallar(fallo_propio,
                  "No se sabe si el apagado quedó programado: se perdió la conexión con " +
                      de_quien(host) + " al programarlo (" + s.texto +
                      ") y no se pudo volver a conectar (" + porque + ").\n" +
                      como_comprobarlo(host));
}

Respuesta programado_incierto_sin_lectura(const std::optional<std::string>& host,
                                          const ResultadoDeLlamada& s) {
    return fallar(fallo_propio, "No se sabe si el apagado quedó programado: " + de_quien(host) +
                                    " no respondió a tiempo al programarlo (" + s.texto +
                                    "), ni después al leerlo.\n" + como_comprobarlo(host));
}

// Unlike the uncertain answers, this one states that nothing was scheduled, because the read-back
// worked and did not show the request. If nothing at all is pending, the text reads "pendiente:
// nada".
Respuesta no_programado(const std::optional<std::string>& host, const ResultadoDeLlamada& s,
                        const ProgramadoEnLogind& pendiente) {
    return fallar(fallo_propio, de_quien(host) + " no respondió al programar el apagado (" +
                                    s.texto +
                                    "), y no lo tiene programado (tiene "
                                    "pendiente: " +
                                    describir(pendiente) + "): no se programó.");
}

// Only the text of incierto is kept, after the warning; the exit code is set anew.
Respuesta ensayo_incierto_sin_conexion(const Respuesta& incierto) {
    return fallar(fallo_propio,
                  "¡Atención! Si el ensayo quedó programado, un reinicio de "
                  "logind antes de la hora lo hará de verdad.\n" +
                      incierto.error);
}

// The nested fallo supplies words only, so a cancel refused for lack of permission still ends with
// fallo_propio here. Nothing is inserted between its text and the next sentence, so the separation
// has to come from the end of that text.
Respuesta ensayo_incierto_sin_anular(const std::optional<std::string>& host,
                                     const ResultadoDeLlamada& a) {
    return fallar(fallo_propio, "¡Atención! " + de_quien(host) +
                                    " no respondió a tiempo al programar el ensayo, y "
                                    "tampoco se pudo anular: " +
                                    fallo(host, Paso::anular_el_ensayo, a).error +
                                    "Si quedó programado y logind se reinicia antes de la "
                                    "hora, el apagado será de verdad. " +
                                    como_comprobarlo(host));
}

// A failure, although nothing is left pending: the rehearsal never showed that logind would take
// the request.
Respuesta ensayo_incierto_no_programado(const std::optional<std::string>& host) {
    return fallar(fallo_propio, de_quien(host) +
                                    " no respondió a tiempo al programar el ensayo, y al "
                                    "anularlo no tenía nada pendiente: no se programó.");
}

// A success even with two replies lost, because having something to cancel shows that the schedule
// had arrived.
Respuesta ensayo_incierto_anulado(const std::optional<std::string>& host) {
    return decir("Ensayo: " + de_quien(host) +
                 " no respondió a tiempo al programarlo ni al leerlo, pero lo tenía pendiente y "
                 "se anuló: no queda nada pendiente.");
}

Respuesta ensayo_inmediato(const std::optional<std::string>& host, std::string_view tipo) {
    return decir("Ensayo: " + de_quien(host) + " aceptó " + infinitivo(tipo) +
                 " el equipo ya mismo y no hizo nada (" + std::string(tipo) +
                 "); no queda nada pendiente.");
}

// The exit code follows what was found: already scheduled if something else is pending,
// fallo_propio if nothing is. What is pending is left alone, as it may be another's.
Respuesta ensayo_distinto(const std::optional<std::string>& host,
                          const ProgramadoEnLogind& pendiente) {
    return fallar(pendiente.hay() ? codigo::ya_programado : fallo_propio,
                  "El ensayo no quedó como se pidió: " + de_quien(host) + " tiene pendiente " +
                      describir(pendiente) + ". No se anula nada.");
}

// Here the schedule is known to exist, so the text asks for an immediate cancel instead of
// explaining how to check.
Respuesta ensayo_sin_anular(const std::optional<std::string>& host, const ResultadoDeLlamada& a) {
    return fallar(fallo_propio,
                  "¡Atención! El ensayo quedó programado en " + de_quien(host) +
                      " y no se pudo anular: " + fallo(host, Paso::anular_el_ensayo, a).error +
                      "Si logind se reinicia antes de la hora, el apagado será de verdad. "
                      "Anúlelo ya con «shutdown -a».");
}

Respuesta ensayo_hecho(const std::optional<std::string>& host, const Programacion& p,
                       const std::optional<Aviso>& puesto) {
    // An absent value means the wall message could not be read back, which is kept apart from an
    // empty message, shown as «».
    const std::string mensaje = puesto ? puesto->mensaje : "(no se pudo leer)";
    return decir("Ensayo (" + std::string(p.tipo) + "): " + de_quien(host) + " aceptó " +
                 infinitivo(p.tipo) + " el equipo el " + hora_local(p.plazo) +
                 ", con el mensaje «" + mensaje +
                 "».\nSe anuló al momento: no queda nada pendiente.");
}

// Passes the code alone, with no words of its own.
Respuesta nada_que_anular() {
    return fallar(windows::nada_que_anular);
}

Respuesta anulado(const std::optional<std::string>& host) {
    return decir(host ? "Se anuló el apagado programado de " + *host + "."
                      : std::string("Se anuló el apagado programado."));
}

// The counterpart of programado_incierto_sin_conexion for a cancel: a.texto is the loss, porque
// the failed reconnection.
Respuesta anulacion_incierta_sin_conexion(const std::optional<std::string>& host,
                                          const ResultadoDeLlamada& a, const std::string& porque) {
    return fallar(fallo_propio, "No se sabe si se anuló el apagado: se perdió la conexión con " +
                                    de_quien(host) + " al anularlo (" + a.texto +
                                    ") y no se pudo volver a conectar (" + porque + ").\n" +
                                    como_comprobarlo(host));
}

Respuesta anulacion_incierta_sin_lectura(const std::optional<std::string>& host,
                                         const ResultadoDeLlamada& a) {
    return fallar(fallo_propio, "No se sabe si se anuló el apagado: " + de_quien(host) +
                                    " no respondió a tiempo al anularlo (" + a.texto +
                                    "), ni después al leerlo.\n" + como_comprobarlo(host));
}

// The read-back still found a shutdown pending, so the failure is certain and the text says what
// remains and when.
Respuesta no_anulado(const std::optional<std::string>& host, const ResultadoDeLlamada& a,
                     const ProgramadoEnLogind& pendiente) {
    return fallar(fallo_propio, de_quien(host) + " no respondió al anular el apagado (" + a.texto +
                                    "), y sigue pendiente " + describir(pendiente) +
                                    ": no se anuló.");
}

// A success because the wanted state was confirmed by reading. The text claims only that nothing
// is pending, not that this call was what removed it.
Respuesta anulado_sin_respuesta(const std::optional<std::string>& host,
                                const ResultadoDeLlamada& a) {
    return decir(de_quien(host) + " no respondió a tiempo al anular el apagado (" + a.texto +
                 "), pero ya no queda nada pendiente.");
}

// The lookup's error is reported as having no session to close, with its name and words in
// brackets.
Respuesta ninguna_sesion(const ResultadoDeLlamada& s) {
    return fallar(fallo_propio,
                  "No hay ninguna sesión que cerrar: este proceso no pertenece a ninguna "
                  "sesión de logind (" +
                      s.nombre + ": " + s.texto + ").");
}

// The conditional "se cerraría" marks that the session was only identified, not closed.
Respuesta ensayo_de_sesion(const std::string& sesion) {
    return decir("Ensayo: se cerraría la sesión " + sesion + ".");
}

// Present tense, since it announces the closing and does not claim that it has finished.
Respuesta sesion_cerrada(const std::string& sesion) {
    return decir("Se cierra la sesión " + sesion + ".");
}

}  // namespace logind::respuestas
