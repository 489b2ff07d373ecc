/*
 * Schedules and cancels shutdowns, and ends the caller's session, by calling logind and wording
 * the outcome as a Respuesta. Each entry point opens an Enlace before any call; its connection,
 * host and clock offset are what the helpers share. Scheduling keeps an order: lock, look for
 * something pending, move the deadline to the other clock, save and replace the notice, schedule,
 * read back. A schedule or cancel that gets no reply is settled by reading what logind holds, on a
 * new connection if the old one was lost. A rehearsal is really scheduled, then cancelled.
 */
#include "logind/logind.hpp"

#include <systemd/sd-bus.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "comandos/codigos.hpp"
#include "comandos/comandos.hpp"
#include "logind/cerrojo_de_logind.hpp"
#include "logind/conexion.hpp"
#include "logind/equipos.hpp"
#include "logind/reloj.hpp"
#include "logind/senales.hpp"
#include "texto/cp850.hpp"

namespace logind {

namespace {

constexpr const char* objeto = "/org/freedesktop/login1";
constexpr const char* gestor = "org.freedesktop.login1.Manager";
constexpr const char* interfaz_sesion = "org.freedesktop.login1.Session";
// Long enough for seven other runs to read, schedule and read back, each within its own waits.
constexpr std::chrono::seconds espera_del_cerrojo{10};

using sustituto::decir;
using sustituto::fallar;
using sustituto::Respuesta;
namespace codigo = comandos::codigo;

using sustituto::fallo_propio;

// What logind holds as pending. Nothing pending is an empty type (the time is then UINT64_MAX);
// a rehearsal shows as its type without "dry-".
struct ProgramadoEnLogind {
    std::string tipo;
    std::uint64_t plazo = 0;

    bool hay() const { return !tipo.empty(); }
};

// "dry-poweroff" becomes "poweroff"; a type without the prefix comes back as it was.
std::string sin_ensayo(std::string_view tipo) {
    if (tipo.starts_with("dry-")) tipo.remove_prefix(4);
    return std::string(tipo);
}

// Type and deadline must both match to the microsecond. For a "dry-reboot" asked at
// 1700000000000000, a record of "reboot" at that number is ours, and one a microsecond off is
// someone else's. p.plazo must already be on the clock of the logind that was read.
bool es_lo_pedido(const ProgramadoEnLogind& leido, const Programacion& p) {
    return leido.tipo == sin_ensayo(p.tipo) && leido.plazo == p.plazo;
}

// Matching the end of the word gives a rehearsal the same verb as the real thing: "halt" and
// "dry-halt" are both "detener". A type with neither ending is told as "apagar".
std::string infinitivo(std::string_view tipo) {
    if (tipo.ends_with("reboot")) return "reiniciar";
    if (tipo.ends_with("halt")) return "detener";
    return "apagar";
}

std::string verbo(std::string_view tipo) {
    if (tipo.ends_with("reboot")) return "se reiniciará";
    if (tipo.ends_with("halt")) return "se detendrá";
    return "se apagará";
}

// hay() comes first because the deadline of an empty record is not a time that can be shown.
std::string describir(const ProgramadoEnLogind& p) {
    return p.hay() ? infinitivo(p.tipo) + " el " + hora_local(p.plazo) : "nada";
}

// An error's name and words, or the words alone of a failure that has no name.
std::string causa(const ResultadoDeLlamada& r) {
    if (r.nombre.empty()) return r.texto;
    return r.texto.empty() ? r.nombre : r.nombre + ": " + r.texto;
}

// The words a 53 adds for a host that may be a Windows PC, which has no ssh or logind.
std::string si_es_windows(const std::string& host) {
    std::string ruta = ruta_de_equipos();
    return "Si " + host + " es un PC con Windows, póngalo en " +
           (ruta.empty() ? std::string("~/.config/durmar/equipos") : ruta) + " con una línea «" +
           host + " windows [archivo de credenciales]» (man durmar-logind).";
}

// The logind the calls go to, and how a failure is told to the user.
struct Enlace {
    Conexion con;
    // Empty means this computer. It decides the way in, the lock's key and how the messages name
    // the logind.
    std::optional<std::string> host;
    // Stays 0 for this computer and when the other clock cannot be read. It is negative when that
    // clock is behind.
    std::int64_t desfase_us = 0;  // how far its wall clock is ahead of this one's

    std::uint64_t ahora_alla() const {
        // The cast of a negative offset wraps, and so does the sum, which comes out right: an
        // offset of -3,000,000 takes three seconds off.
        return microsegundos(CLOCK_REALTIME) + static_cast<std::uint64_t>(desfase_us);
    }

    std::string de_quien() const { return host ? "el logind de " + *host : std::string("logind"); }

    // Names the logind for the lock, so that runs aimed at different ones do not wait for each
    // other. A local bus address that is set but empty counts as unset and gives the usual socket.
    std::string clave() const {
        if (host) return "ssh:" + *host;
        const char* direccion = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        return direccion && *direccion ? direccion : "unix:path=/run/dbus/system_bus_socket";
    }

    // 53 only for a computer that could not be reached; a host that answered wrongly is not.
    std::optional<Respuesta> abrir() {
        // The host is checked before con.abrir, because it becomes an argument of the ssh command.
        // A name that fails gives 87 and nothing is started.
        if (host) {
            comandos::Host h = comandos::validar_host(*host);
            if (h != comandos::Host::valido)
                return fallar(codigo::parametro_incorrecto,
                              "El parámetro no es correcto.(87)\n" +
                                  consola::a_utf8(comandos::motivo(h)) + ".");
        }
        std::string porque = con.abrir(host);
        if (porque.empty()) return std::nullopt;
        if (host)
            return fallar(codigo::equipo_inalcanzable,
                          "No se ha encontrado la ruta de acceso de la red.(53)\n"
                          "No se pudo hablar con el logind de " +
                              *host + " por ssh (" + porque + ").\n" + si_es_windows(*host));
        return fallar(fallo_propio,
                      "No se pudo conectar con el bus del sistema (D-Bus): " + porque + ".");
    }

    std::string como_permitirlo() const {
        if (host)
            return "Para poder hacerlo, entre en " + *host +
                   " como root o con un usuario al que una regla de polkit de " + *host +
                   " se lo permita.";
        return "Para poder hacerlo: desde una sesión local activa (ante el propio equipo), como "
               "root, o con una regla de polkit que se lo permita a su usuario (la página "
               "doc/interpretes.md de la documentación de durmar trae un ejemplo). "
               "durmar-logind nunca pide contraseñas.";
    }

    // Windows' code and a message for a call that did not end in a reply while doing `paso`.
    Respuesta fallo(std::string_view paso, const ResultadoDeLlamada& r) const {
        // paso has to be a Spanish infinitive with its object, such as "leer la sesión", since it
        // is set after both "al" and "no permite" in the sentences below.
        const std::string que(paso);
        switch (r.desenlace) {
            case Desenlace::sin_respuesta:
                return fallar(fallo_propio, de_quien() + " no respondió al " + que + " (" +
                                                r.texto + "): se dejó de esperar.");
            case Desenlace::conexion_perdida:
                return fallar(fallo_propio, "Se perdió la conexión con " + de_quien() + " al " +
                                                que + " (" + r.texto + ").");
            case Desenlace::fallo_local:
                return fallar(fallo_propio,
                              "Falló sd-bus en este equipo al " + que + " (" + r.texto + ").");
            case Desenlace::error_recibido:  // told by its name, below
            case Desenlace::respuesta:       // no failure: never passed here
                break;
        }
        // From here on the outcome is an error that was sent back, so its D-Bus name can be
        // trusted to tell the cause. The names that are not singled out end in the general answer
        // at the bottom, which quotes name and words.
        const std::string motivo = causa(r);
        if (r.es(SD_BUS_ERROR_ACCESS_DENIED) ||
            r.es(SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED))
            return fallar(codigo::acceso_denegado, "Acceso denegado.(5)\n" + de_quien() +
                                                       " no permite " + que + " (" + motivo +
                                                       ").\n" + como_permitirlo());
        if (r.es(SD_BUS_ERROR_INVALID_ARGS))
            return fallar(codigo::parametro_incorrecto, "El parámetro no es correcto.(87)\n" +
                                                            de_quien() + " no acepta " + que +
                                                            " (" + motivo + ").");
        if (r.es(SD_BUS_ERROR_SERVICE_UNKNOWN) || r.es(SD_BUS_ERROR_NAME_HAS_NO_OWNER))
            return fallar(fallo_propio,
                          "No hay gestor de sesiones (logind, "
                          "org.freedesktop.login1) en el bus del sistema" +
                              (host ? " de " + *host : std::string()) + " (" + motivo + ").");
        return fallar(fallo_propio,
                      de_quien() + " respondió con un error al " + que + " (" + motivo + ").");
    }
};

struct LecturaDelProgramado {
    ResultadoDeLlamada r;
    ProgramadoEnLogind p;

    bool hecha() const { return r.desenlace == Desenlace::respuesta; }
};

// Reads a reply's values; a reply that does not hold them is a failure of our own side.
template <typename... Destinos>
void leer_respuesta(ResultadoDeLlamada& r, const char* tipos, Destinos... destinos) {
    // Outcomes other than a reply pass through untouched, so a caller can read first and test
    // desenlace once afterwards. Strings read this way point into the message that r owns: they
    // must be used or copied while r still holds it.
    if (r.desenlace == Desenlace::respuesta &&
        sd_bus_message_read(r.respuesta.get(), tipos, destinos...) < 0)
        r = ResultadoDeLlamada{Desenlace::fallo_local, nullptr, "", "respuesta inesperada"};
}

LecturaDelProgramado leer_programado(Conexion& c) {
    LecturaDelProgramado l{leer_propiedad(c, "ScheduledShutdown"), {}};
    const char* tipo = nullptr;
    leer_respuesta(l.r, "v", "(st)", &tipo, &l.p.plazo);
    // A failed call leaves tipo null, which becomes an empty type. That looks the same as nothing
    // pending, so hecha() has to be checked before hay().
    l.p.tipo = tipo ? tipo : "";
    return l;
}

// logind's notice of a shutdown, as found before ours was set, to be put back when nothing of
// ours stays pending.
struct Aviso {
    std::string mensaje;
    int activo = 0;
};

std::optional<Aviso> leer_aviso(Conexion& c) {
    ResultadoDeLlamada m = leer_propiedad(c, "WallMessage");
    ResultadoDeLlamada a = leer_propiedad(c, "EnableWallMessages");
    const char* texto = nullptr;
    Aviso aviso;
    leer_respuesta(m, "v", "s", &texto);
    leer_respuesta(a, "v", "b", &aviso.activo);
    // Both halves are needed, since SetWallMessage writes them together. With one of them unknown
    // there is nothing that could be put back faithfully, and the callers then leave the notice
    // alone.
    if (m.desenlace != Desenlace::respuesta || a.desenlace != Desenlace::respuesta || !texto)
        return std::nullopt;
    aviso.mensaje = texto;
    return aviso;
}

ResultadoDeLlamada llamar_anular(Conexion& c) {
    return c.llamar(objeto, gestor, "CancelScheduledShutdown", [](sd_bus_message*) { return 0; });
}

ResultadoDeLlamada llamar_poner_mensaje(Conexion& c, const std::string& texto, int activo) {
    return c.llamar(objeto, gestor, "SetWallMessage", [&](sd_bus_message* m) {
        // sd-bus takes a "b" argument as an int, which is why activo is not a bool.
        return sd_bus_message_append(m, "sb", texto.c_str(), activo);
    });
}

// The message only goes with the notice: a logind that refuses it still shuts down. Whether
// logind took it.
bool poner_mensaje(Enlace& en, const std::string& comentario, std::string& nota) {
    // Sent even when the comment is empty: that clears a text left from before, and the 1 turns
    // the notice on. Only a comment that will be missed earns a note.
    ResultadoDeLlamada r = llamar_poner_mensaje(en.con, comentario, 1);
    if (r.desenlace == Desenlace::respuesta) return true;
    if (!comentario.empty())
        nota += "Aviso: " + en.de_quien() + " no mostrará el comentario (" + causa(r) + ").\n";
    return false;
}

// What was found before ours was set, when nothing of ours stays pending. Empty when put back
// (or nothing to put back), else a note saying it was not.
std::string devolver_aviso(Enlace& en, const std::optional<Aviso>& previo) {
    // No saved notice means that it could not be read, or that logind refused ours and the old one
    // still stands.
    if (!previo) return "";
    ResultadoDeLlamada r = llamar_poner_mensaje(en.con, previo->mensaje, previo->activo);
    if (r.desenlace == Desenlace::respuesta) return "";
    return "Aviso: no se pudo devolver a " + en.de_quien() + " el mensaje de aviso que tenía («" +
           previo->mensaje + "») (" + causa(r) + ").\n";
}

// The notes gathered on the way go before the answer's own words, wherever those go.
Respuesta con_nota(const std::string& nota, Respuesta r) {
    (r.codigo == codigo::hecho ? r.salida : r.error).insert(0, nota);
    return r;
}

// A remote deadline is set by the remote's clock, which may be minutes off this one's. Empty
// when read, else why not.
std::string medir_desfase(Enlace& en) {
    // The length of the call is taken on the monotonic clock, so a change of this computer's time
    // meanwhile does not distort it.
    const std::uint64_t envio = microsegundos(CLOCK_MONOTONIC);
    ResultadoDeLlamada r = leer_propiedad_de_hora(en.con, "TimeUSec");
    std::uint64_t alla = 0;
    leer_respuesta(r, "v", "t", &alla);
    if (r.desenlace != Desenlace::respuesta) return causa(r);
    const std::uint64_t vuelta = microsegundos(CLOCK_MONOTONIC) - envio;
    // Read over there most likely half-way through the call.
    const std::uint64_t aqui = microsegundos(CLOCK_REALTIME) - vuelta / 2;
    // If the call took 200,000 us, the other clock is compared with ours of 100,000 us ago. The
    // unsigned difference wraps when the other clock is behind, and the cast turns it back into a
    // negative number.
    en.desfase_us = static_cast<std::int64_t>(alla - aqui);
    return "";
}

// Another computer's deadline, moved to its clock. Whether that clock could be read.
bool plazo_por_su_reloj(Enlace& en, Programacion& p, std::string& nota) {
    std::string porque = medir_desfase(en);
    if (!porque.empty())
        nota += "Aviso: no se pudo leer la hora de " + *en.host + " (" + porque +
                "): se cuenta desde la de este equipo.\n";
    // Done even when the reading failed: the offset is then 0 and the deadline stays as counted
    // here. A deadline of 60 s from now on a clock two minutes ahead moves forward by 120,000,000
    // us, and so still falls 60 s from now.
    p.plazo += static_cast<std::uint64_t>(en.desfase_us);
    return porque.empty();
}

std::string como_comprobarlo(const Enlace& en) {
    return "Compruébelo con «busctl get-property org.freedesktop.login1 /org/freedesktop/login1 "
           "org.freedesktop.login1.Manager ScheduledShutdown»" +
           (en.host ? " en " + *en.host : std::string()) +
           " (un tipo vacío es que no hay nada pendiente) y, si hace falta, anúlelo con "
           "«shutdown -a».";
}

// A call that got no reply left the connection as it was, or lost it: then a new one. Empty
// when there is a connection to ask on, else why not.
std::string seguir_tras(Enlace& en, const ResultadoDeLlamada& sin_respuesta) {
    // After a mere timeout the same connection is kept, so later calls queue behind the one still
    // unanswered.
    if (sin_respuesta.desenlace != Desenlace::conexion_perdida) return "";
    // The lost connection is dropped before a new one is tried. If that fails, abierta() is what
    // tells the later steps whether they have anything to ask on.
    en.con = Conexion();
    return en.con.abrir(en.host);
}

// no_se is kept apart from no because only a definite no allows the old notice to be put back and
// the user to be told that nothing was scheduled.
enum class Quedo { si, no, no_se };

struct Releido {
    Quedo quedo = Quedo::no_se;
    Respuesta respuesta;  // the failure to give, but for Quedo::si
};

// ScheduleShutdown got no reply: what logind holds says whether it was done.
Releido tras_perder_la_respuesta(Enlace& en, const ResultadoDeLlamada& s, const Programacion& p) {
    if (std::string porque = seguir_tras(en, s); !porque.empty())
        return {Quedo::no_se,
                fallar(fallo_propio,
                       "No se sabe si el apagado quedó programado: se perdió la conexión con " +
                           en.de_quien() + " al programarlo (" + s.texto +
                           ") y no se pudo volver a conectar (" + porque + ").\n" +
                           como_comprobarlo(en))};
    LecturaDelProgramado l = leer_programado(en.con);
    // Two silences in a row prove nothing either way, so the user gets the command to check with
    // instead of a verdict.
    if (!l.hecha())
        return {Quedo::no_se,
                fallar(fallo_propio, "No se sabe si el apagado quedó programado: " + en.de_quien() +
                                         " no respondió a tiempo al programarlo (" + s.texto +
                                         "), ni después al leerlo.\n" + como_comprobarlo(en))};
    // The caller saw nothing pending before it scheduled, so a record with exactly this type and
    // deadline is taken for ours. Anything else, an empty record included, means that the request
    // did not take hold.
    if (es_lo_pedido(l.p, p)) return {Quedo::si, {}};
    return {Quedo::no, fallar(fallo_propio,
                              en.de_quien() + " no respondió al programar el apagado (" + s.texto +
                                  "), y no lo tiene programado (tiene "
                                  "pendiente: " +
                                  describir(l.p) + "): no se programó.")};
}

// A rehearsal whose schedule logind may or may not have done: nothing was pending before it,
// and logind takes one connection's calls in order, so the cancel's answer tells.
Respuesta anular_ensayo_incierto(Enlace& en, const std::optional<Aviso>& previo,
                                 const Respuesta& incierto) {
    // Without a connection the cancel cannot be sent. The warning goes in front of the uncertain
    // answer already worded.
    if (!en.con.abierta())
        return fallar(fallo_propio,
                      "¡Atención! Si el ensayo quedó programado, un reinicio de "
                      "logind antes de la hora lo hará de verdad.\n" +
                          incierto.error);
    ResultadoDeLlamada a = llamar_anular(en.con);
    int anulado = 0;
    leer_respuesta(a, "b", &anulado);
    // The notice is put back only after this test: with the cancel unanswered, the rehearsal may
    // still be pending and its message belongs to it.
    if (a.desenlace != Desenlace::respuesta)
        return fallar(fallo_propio, "¡Atención! " + en.de_quien() +
                                        " no respondió a tiempo al programar el ensayo, y "
                                        "tampoco se pudo anular: " +
                                        en.fallo("anular el ensayo", a).error +
                                        "Si quedó programado y logind se reinicia antes de la "
                                        "hora, el apagado será de verdad. " +
                                        como_comprobarlo(en));
    std::string devuelto = devolver_aviso(en, previo);
    // A false reply means that there was nothing to cancel, so the late schedule never took hold.
    // A true one means that it did and is now gone. The notice has been put back in both cases.
    if (!anulado)
        return fallar(fallo_propio, devuelto + en.de_quien() +
                                        " no respondió a tiempo al programar el ensayo, y al "
                                        "anularlo no tenía nada pendiente: no se programó.");
    return decir(devuelto + "Ensayo: " + en.de_quien() +
                 " no respondió a tiempo al programarlo ni al leerlo, pero lo tenía pendiente y "
                 "se anuló: no queda nada pendiente.");
}

// A rehearsal is cancelled as soon as it is seen scheduled: logind keeps no dry-run mark in its
// record of a pending shutdown, and a logind restarted meanwhile would carry it out for real.
Respuesta acabar_ensayo(Enlace& en, const Programacion& p, const std::string& mensaje,
                        const std::optional<Aviso>& previo) {
    LecturaDelProgramado l = leer_programado(en.con);
    // A record that was read and is not ours must not be cancelled, as it may be another user's
    // real shutdown. When the record could not be read at all, the code goes on to the cancel,
    // because leaving a rehearsal behind is the greater danger.
    if (l.hecha() && !es_lo_pedido(l.p, p)) {
        // An empty record is a good result when the deadline has already passed over there: the
        // rehearsal ran at once and did nothing. Both sides of the comparison are on the other
        // computer's clock, since p.plazo was moved by the same offset that ahora_alla() adds.
        if (!l.p.hay() && p.plazo <= en.ahora_alla())
            return decir(devolver_aviso(en, previo) + "Ensayo: " + en.de_quien() + " aceptó " +
                         infinitivo(p.tipo) + " el equipo ya mismo y no hizo nada (" +
                         std::string(p.tipo) + "); no queda nada pendiente.");
        // Something else pending gives 1190's code; an empty record before its time is a failure
        // of our own.
        return fallar(l.p.hay() ? codigo::ya_programado : fallo_propio,
                      "El ensayo no quedó como se pidió: " + en.de_quien() + " tiene pendiente " +
                          describir(l.p) + ". No se anula nada.");
    }
    ResultadoDeLlamada a = llamar_anular(en.con);
    int anulado = 0;
    leer_respuesta(a, "b", &anulado);
    if (a.desenlace != Desenlace::respuesta)
        return fallar(fallo_propio,
                      "¡Atención! El ensayo quedó programado en " + en.de_quien() +
                          " y no se pudo anular: " + en.fallo("anular el ensayo", a).error +
                          "Si logind se reinicia antes de la hora, el apagado será de verdad. "
                          "Anúlelo ya con «shutdown -a».");
    // devolver_aviso runs here, after the cancel was answered, and its note, if any, opens the
    // message.
    return decir(devolver_aviso(en, previo) + "Ensayo (" + std::string(p.tipo) +
                 "): " + en.de_quien() + " aceptó " + infinitivo(p.tipo) + " el equipo el " +
                 hora_local(p.plazo) + ", con el mensaje «" + mensaje +
                 "».\nSe anuló al momento: no queda nada pendiente.");
}

std::string aviso_de_programado(const Enlace& en, const Programacion& p, bool hora_de_alla) {
    std::string aviso = (en.host ? "El equipo " + *en.host : std::string("El equipo")) + " " +
                        verbo(p.tipo) + " en " + std::to_string(p.segundos) + " segundos";
    // hora_de_alla is false only for another computer, so en.host can be read here without a test.
    if (!hora_de_alla)
        aviso += " por el reloj de este equipo (el de " + *en.host +
                 " no se pudo leer: se adelantará o retrasará lo que difieran)";
    aviso += ".";
    if (!p.comentario.empty()) aviso += "\nMensaje: " + std::string(p.comentario);
    return aviso;
}

// CancelScheduledShutdown got no reply: nothing pending any more is what was asked.
Respuesta tras_perder_la_anulacion(Enlace& en, const ResultadoDeLlamada& a) {
    // Reconnecting comes first, as the question below needs a live connection. If it fails, the
    // state stays unknown and is told as such.
    if (std::string porque = seguir_tras(en, a); !porque.empty())
        return fallar(fallo_propio,
                      "No se sabe si se anuló el apagado: se perdió la conexión con " +
                          en.de_quien() + " al anularlo (" + a.texto +
                          ") y no se pudo volver a conectar (" + porque + ").\n" +
                          como_comprobarlo(en));
    LecturaDelProgramado l = leer_programado(en.con);
    if (!l.hecha())
        return fallar(fallo_propio, "No se sabe si se anuló el apagado: " + en.de_quien() +
                                        " no respondió a tiempo al anularlo (" + a.texto +
                                        "), ni después al leerlo.\n" + como_comprobarlo(en));
    // Whatever is pending now counts as not cancelled, whoever set it: the user asked for nothing
    // to remain.
    if (l.p.hay())
        return fallar(fallo_propio, en.de_quien() + " no respondió al anular el apagado (" +
                                        a.texto + "), y sigue pendiente " + describir(l.p) +
                                        ": no se anuló.");
    return decir(en.de_quien() + " no respondió a tiempo al anular el apagado (" + a.texto +
                 "), pero ya no queda nada pendiente.");
}

}  // namespace

Respuesta programar(const std::optional<std::string>& host, const Programacion& pedida) {
    Enlace en{Conexion(), host};
    if (auto r = en.abrir()) return *r;
    std::string nota;
    // Held until the function returns, so that the check for something pending, the schedule and
    // the read-back are not mixed with those of another run that takes the same key. Failing to
    // get it adds a note and the work goes on; the read-back below still notices a rival.
    CerrojoDeLogind cerrojo;
    if (std::string porque = cerrojo.tomar(en.clave(), espera_del_cerrojo); !porque.empty())
        nota += "Aviso: se siguió sin cerrojo: " + porque + ".\n";
    LecturaDelProgramado antes = leer_programado(en.con);
    if (!antes.hecha()) return con_nota(nota, en.fallo("leer el apagado programado", antes.r));
    // Checked before anything is changed, so a refusal leaves both the other shutdown and its
    // notice as they were.
    if (antes.p.hay())
        return con_nota(
            nota, fallar(codigo::ya_programado,
                         "Ya se ha programado un apagado del sistema.(1190)\n" + en.de_quien() +
                             " tiene pendiente " + describir(antes.p) + "."));

    Programacion p = pedida;
    // Works on a copy of the request, since the deadline may move. For this computer the clock is
    // not asked and counts as read.
    const bool hora_de_alla = !host || plazo_por_su_reloj(en, p, nota);
    std::optional<Aviso> previo = leer_aviso(en.con);
    // The old notice has to be read before this call overwrites it.
    if (!poner_mensaje(en, std::string(p.comentario), nota)) previo.reset();  // nothing to undo
    const bool ensayo = p.tipo.starts_with("dry-");
    std::string mensaje;  // what logind took, for a rehearsal to say
    // Read back from logind and not taken from p.comentario, so that the rehearsal shows the text
    // that would really go out.
    if (ensayo) {
        std::optional<Aviso> puesto = leer_aviso(en.con);
        mensaje = puesto ? puesto->mensaje : "(no se pudo leer)";
    }

    // Must come before ScheduleShutdown: an interruption between the schedule and the cancel would
    // leave the rehearsal with logind. For a real shutdown it is given false.
    SenalesRetenidas retenidas(ensayo);  // until nothing of the rehearsal stays with logind
    std::string tipo(p.tipo);
    ResultadoDeLlamada s = en.con.llamar(
        objeto, gestor, "ScheduleShutdown",
        [&](sd_bus_message* m) { return sd_bus_message_append(m, "st", tipo.c_str(), p.plazo); });
    // These two outcomes are taken as nothing scheduled, so the notice goes back at once. Silence
    // and a lost connection are not, because logind may have done the work without being heard.
    if (s.desenlace == Desenlace::error_recibido || s.desenlace == Desenlace::fallo_local)
        return con_nota(nota + devolver_aviso(en, previo), en.fallo("programar el apagado", s));
    if (s.desenlace != Desenlace::respuesta) {
        Releido r = tras_perder_la_respuesta(en, s, p);
        if (r.quedo == Quedo::no) return con_nota(nota + devolver_aviso(en, previo), r.respuesta);
        // For a real shutdown the notice is left in place here, as the shutdown it announces may
        // be pending. A rehearsal is cancelled to find out.
        if (r.quedo == Quedo::no_se)
            return con_nota(nota,
                            ensayo ? anular_ensayo_incierto(en, previo, r.respuesta) : r.respuesta);
        nota += en.de_quien() + " no respondió a tiempo, pero el apagado quedó programado.\n";
    }
    if (ensayo) return con_nota(nota, acabar_ensayo(en, p, mensaje, previo));

    // The read-back looks for a rival that replaced ours. A failed read or an empty record does
    // not overturn the acceptance logind already gave: a deadline that has come, for one, may
    // leave nothing pending.
    LecturaDelProgramado despues = leer_programado(en.con);
    if (despues.hecha() && despues.p.hay() && !es_lo_pedido(despues.p, p))
        return con_nota(
            nota, fallar(codigo::ya_programado,
                         "Ya se ha programado un apagado del sistema.(1190)\nOtro programó a la "
                         "vez " +
                             describir(despues.p) + " en " + en.de_quien() +
                             ", que sustituyó al pedido."));
    return decir(nota + aviso_de_programado(en, p, hora_de_alla));
}

Respuesta anular(const std::optional<std::string>& host) {
    Enlace en{Conexion(), host};
    if (auto r = en.abrir()) return *r;
    // Nothing is read beforehand: the reply's own boolean says whether there was something to
    // cancel, and false becomes 1116.
    ResultadoDeLlamada a = llamar_anular(en.con);
    int anulado = 0;
    leer_respuesta(a, "b", &anulado);
    if (a.desenlace == Desenlace::sin_respuesta || a.desenlace == Desenlace::conexion_perdida)
        return tras_perder_la_anulacion(en, a);
    if (a.desenlace != Desenlace::respuesta) return en.fallo("anular el apagado", a);
    if (!anulado)
        return fallar(codigo::nada_que_anular,
                      "No se puede anular el apagado del sistema porque no había ningún apagado "
                      "en curso.(1116)");
    return decir(host ? "Se anuló el apagado programado de " + *host + "."
                      : std::string("Se anuló el apagado programado."));
}

Respuesta cerrar_sesion(bool ensayo) {
    // Takes no host: the session to close is one of this computer.
    Enlace en{Conexion(), std::nullopt};
    if (auto r = en.abrir()) return *r;
    ResultadoDeLlamada s = en.con.llamar(objeto, gestor, "GetSession", [](sd_bus_message* m) {
        return sd_bus_message_append(m, "s", "auto");
    });
    const char* ruta = nullptr;
    leer_respuesta(s, "o", &ruta);
    // These names mean that the process has no session, which is told in plainer words than the
    // general failure below. leer_respuesta leaves a received error as it was, so its name is
    // still there to compare.
    if (s.desenlace == Desenlace::error_recibido &&
        (s.es("org.freedesktop.login1.NoSessionForPID") ||
         s.es("org.freedesktop.login1.NoSuchSession") || s.es("System.Error.ENODATA")))
        return fallar(fallo_propio,
                      "No hay ninguna sesión que cerrar: este proceso no pertenece a ninguna "
                      "sesión de logind (" +
                          s.nombre + ": " + s.texto + ").");
    if (s.desenlace != Desenlace::respuesta) return en.fallo("buscar la sesión", s);

    // ruta points into the reply held by s, which therefore has to stay alive until this call is
    // made.
    ResultadoDeLlamada i = en.con.llamar(
        ruta, "org.freedesktop.DBus.Properties", "Get",
        [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", interfaz_sesion, "Id"); });
    const char* id = nullptr;
    leer_respuesta(i, "v", "s", &id);
    if (i.desenlace != Desenlace::respuesta) return en.fallo("leer la sesión", i);
    std::string sesion = id ? id : "";
    // A rehearsal stops here, after the session has really been found, so it fails for the same
    // lookup reasons as the real thing.
    if (ensayo) return decir("Ensayo: se cerraría la sesión " + sesion + ".");

    // The session goes by its Id, not by the object path found first.
    ResultadoDeLlamada f = en.con.llamar(
        objeto, gestor, "TerminateSession",
        [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", sesion.c_str()); });
    if (f.desenlace != Desenlace::respuesta) return en.fallo("cerrar la sesión", f);
    return decir("Se cierra la sesión " + sesion + ".");
}

}  // namespace logind
