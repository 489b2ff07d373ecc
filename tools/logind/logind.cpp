/*
 * Schedules, rehearses and cancels shutdowns and ends the user's session by calling logind over
 * D-Bus, here or on another host through ssh, and answers with Windows-style codes and messages in
 * Spanish. The public functions first open an Enlace, make their calls on its Conexion and let
 * Enlace::fallo word a call that went wrong. Scheduling runs under a lock in a fixed order: read
 * what is pending, set the wall message, schedule, read back. The read-back is needed because
 * logind keeps a single pending shutdown and a later request replaces it. A rehearsal is scheduled
 * like the real thing and then cancelled.
 */
#include "logind/logind.hpp"

#include <systemd/sd-bus.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "consola/cp850.hpp"
#include "logind/cerrojo.hpp"
#include "logind/conexion.hpp"
#include "logind/equipos.hpp"
#include "logind/reloj.hpp"
#include "vocabulario_windows/codigos.hpp"
#include "vocabulario_windows/comandos.hpp"

namespace logind {

namespace {

constexpr const char* objeto = "/org/freedesktop/login1";
constexpr const char* gestor = "org.freedesktop.login1.Manager";
constexpr const char* interfaz_sesion = "org.freedesktop.login1.Session";
// Long enough for seven other runs to read, schedule and read back, each within its own waits.
constexpr std::uint64_t espera_cerrojo_us = 10'000'000;

using sustituto::decir;
using sustituto::fallar;
using sustituto::Respuesta;
namespace codigo = comandos::codigo;

using sustituto::fallo_propio;

// What logind holds as pending. Nothing pending is an empty type (the time is then UINT64_MAX);
// a rehearsal shows as its type without "dry-".
struct Pendiente {
    std::string tipo;
    // Microseconds of CLOCK_REALTIME, the unit logind uses; it means something only when hay() is
    // true.
    std::uint64_t plazo = 0;

    bool hay() const { return !tipo.empty(); }
};

// Turns "dry-reboot" into "reboot" and returns a type without the prefix unchanged.
std::string sin_ensayo(std::string_view tipo) {
    if (tipo.starts_with("dry-")) tipo.remove_prefix(4);
    return std::string(tipo);
}

// Only the requested type is stripped, as logind's record already lacks the prefix: a request for
// "dry-reboot" matches a pending "reboot" with the same time. The time must agree to the
// microsecond, which is what tells our request from another run's of the same type.
bool es_lo_pedido(const Pendiente& leido, const Programacion& p) {
    return leido.tipo == sin_ensayo(p.tipo) && leido.plazo == p.plazo;
}

// Matching the end of the type covers the rehearsals too: "dry-halt" and "halt" both give
// "detener". Whatever is neither a reboot nor a halt is told as a power-off.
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

// The time is formatted only when something is pending, since an empty type comes with UINT64_MAX
// and not with a real hour.
std::string describir(const Pendiente& p) {
    return p.hay() ? infinitivo(p.tipo) + " el " + hora_local(p.plazo) : "nada";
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
    // Without a value the calls go to the system bus of this computer.
    std::optional<std::string> host;

    std::string de_quien() const { return host ? "el logind de " + *host : std::string("logind"); }

    // The key of the lock: runs that talk to the same logind must get the same text, and runs
    // against different ones must not hold each other up. The "ssh:" prefix keeps remote hosts
    // apart from local bus addresses. An empty environment variable counts as unset.
    std::string clave() const {
        if (host) return "ssh:" + *host;
        const char* direccion = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        return direccion && *direccion ? direccion : "unix:path=/run/dbus/system_bus_socket";
    }

    // 53 only for a computer that could not be reached; a host that answered wrongly is not.
    std::optional<Respuesta> abrir() {
        if (host) {
            // The name is checked before con.abrir builds an ssh address from it, so a malformed
            // one ends in 87 without a connection attempt.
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

    // The remote text leaves out the active local session, because a login through ssh does not
    // count as one for polkit.
    std::string como_permitirlo() const {
        if (host)
            return "Para poder hacerlo, entre en " + *host +
                   " como root o con un usuario al que una regla de polkit de " + *host +
                   " se lo permita.";
        return "Para poder hacerlo: desde una sesión local activa (ante el propio equipo), como "
               "root, o con una regla de polkit que se lo permita a su usuario (el README de "
               "durmar trae un ejemplo). durmar-logind nunca pide contraseñas.";
    }

    // Windows' code and a message for a call that did not end in a reply while doing `paso`.
    Respuesta fallo(std::string_view paso, const ResultadoDeLlamada& r) const {
        // `paso` must be an infinitive phrase such as "leer la sesión", because the messages place
        // it after "al" and after "no permite".
        const std::string que(paso);
        // These three outcomes carry no D-Bus error name, so they are answered before r.nombre is
        // looked at. What goes on past the switch is an error reply; callers come here only after
        // checking that the call did not succeed.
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
            default:
                break;
        }
        std::string causa = r.nombre + (r.texto.empty() ? "" : ": " + r.texto);
        // A demand for interactive authorization is a refusal here as well: polkit would accept a
        // password, but this program does not ask for one.
        if (r.es(SD_BUS_ERROR_ACCESS_DENIED) ||
            r.es(SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED))
            return fallar(codigo::acceso_denegado, "Acceso denegado.(5)\n" + de_quien() +
                                                       " no permite " + que + " (" + causa +
                                                       ").\n" + como_permitirlo());
        if (r.es(SD_BUS_ERROR_INVALID_ARGS))
            return fallar(codigo::parametro_incorrecto, "El parámetro no es correcto.(87)\n" +
                                                            de_quien() + " no acepta " + que +
                                                            " (" + causa + ").");
        // Either name means that nobody answers for logind on a bus that itself works, which is a
        // different matter from failing to connect.
        if (r.es(SD_BUS_ERROR_SERVICE_UNKNOWN) || r.es(SD_BUS_ERROR_NAME_HAS_NO_OWNER))
            return fallar(fallo_propio,
                          "No hay gestor de sesiones (logind, "
                          "org.freedesktop.login1) en el bus del sistema" +
                              (host ? " de " + *host : std::string()) + " (" + causa + ").");
        return fallar(fallo_propio,
                      de_quien() + " respondió con un error al " + que + " (" + causa + ").");
    }
};

// Look at `p` only after hecha(): when the read failed, its default value would pass for "nothing
// pending".
struct LecturaDelProgramado {
    ResultadoDeLlamada r;
    Pendiente p;

    bool hecha() const { return r.desenlace == Desenlace::respuesta; }
};

LecturaDelProgramado leer_programado(Conexion& c) {
    LecturaDelProgramado l{leer_propiedad(c, "ScheduledShutdown"), {}};
    if (!l.hecha()) return l;
    const char* tipo = nullptr;
    // The property comes as a variant holding a struct of a string and a 64-bit time, and one call
    // unpacks both. A reply of another shape becomes a local failure, so that callers have one
    // thing to test.
    int r = sd_bus_message_read(l.r.respuesta.get(), "v", "(st)", &tipo, &l.p.plazo);
    if (r < 0) {
        l.r = ResultadoDeLlamada{Desenlace::fallo_local, nullptr, "",
                                 std::string("respuesta inesperada: ") + std::strerror(-r)};
        return l;
    }
    // The text belongs to the reply message, so it is copied to outlive it.
    l.p.tipo = tipo ? tipo : "";
    return l;
}

// The text is only shown to the user, so a failed read gives a placeholder instead of an error
// that would stop the rehearsal from being cancelled.
std::string leer_mensaje_de_aviso(Conexion& c) {
    ResultadoDeLlamada r = leer_propiedad(c, "WallMessage");
    const char* texto = nullptr;
    if (r.desenlace != Desenlace::respuesta ||
        sd_bus_message_read(r.respuesta.get(), "v", "s", &texto) < 0 || !texto)
        return "(no se pudo leer)";
    return texto;
}

// Reads a reply's values; a reply that does not hold them is a failure of our own side.
template <typename... Destinos>
void leer_respuesta(ResultadoDeLlamada& r, const char* tipos, Destinos... destinos) {
    // One look at r.desenlace afterwards covers both a failed call and a reply of the wrong types.
    // For a variant the type of its content goes first among the destinations, as in "v", "s",
    // &id. Strings read this way point into the message held by `r`, which must outlive them.
    if (r.desenlace == Desenlace::respuesta &&
        sd_bus_message_read(r.respuesta.get(), tipos, destinos...) < 0)
        r = ResultadoDeLlamada{Desenlace::fallo_local, nullptr, "", "respuesta inesperada"};
}

ResultadoDeLlamada llamar_anular(Conexion& c) {
    return c.llamar(objeto, gestor, "CancelScheduledShutdown", [](sd_bus_message*) { return 0; });
}

// The message only goes with the notice: a logind that refuses it still shuts down.
std::string poner_mensaje(Enlace& en, const std::string& comentario) {
    // An empty comment is sent too, so that a message set by an earlier request does not go out
    // with this shutdown.
    ResultadoDeLlamada r = en.con.llamar(objeto, gestor, "SetWallMessage", [&](sd_bus_message* m) {
        return sd_bus_message_append(m, "sb", comentario.c_str(), 1);
    });
    // A refused empty comment loses nothing, so it earns no warning.
    if (r.desenlace == Desenlace::respuesta || comentario.empty()) return "";
    std::string causa = r.nombre.empty() ? r.texto : r.nombre + ": " + r.texto;
    return "Aviso: " + en.de_quien() + " no mostrará el comentario (" + causa + ").\n";
}

std::string como_comprobarlo(const Enlace& en) {
    return "Compruébelo con «busctl get-property org.freedesktop.login1 /org/freedesktop/login1 "
           "org.freedesktop.login1.Manager ScheduledShutdown»" +
           (en.host ? " en " + *en.host : std::string()) +
           " (un tipo vacío es que no hay nada pendiente) y, si hace falta, anúlelo con "
           "«shutdown -a».";
}

// ScheduleShutdown got no reply: what logind holds says whether it was done. Nothing when it
// holds what was asked; else the answer.
std::optional<Respuesta> tras_perder_la_respuesta(Enlace& en, const ResultadoDeLlamada& s,
                                                  const Programacion& p) {
    // After a mere timeout the same connection can still be asked. After a lost one a new
    // connection must be opened first, and if that fails nobody can say whether the shutdown
    // stands, so the answer tells the user how to find out.
    if (s.desenlace == Desenlace::conexion_perdida) {
        en.con = Conexion();
        std::string porque = en.con.abrir(en.host);
        if (!porque.empty())
            return fallar(fallo_propio,
                          "No se sabe si el apagado quedó programado: se perdió la conexión con " +
                              en.de_quien() + " al programarlo (" + s.texto +
                              ") y no se pudo volver a conectar (" + porque + ").\n" +
                              como_comprobarlo(en));
    }
    LecturaDelProgramado l = leer_programado(en.con);
    if (!l.hecha())
        return fallar(fallo_propio, "No se sabe si el apagado quedó programado: " + en.de_quien() +
                                        " no respondió a tiempo al programarlo (" + s.texto +
                                        "), ni después al leerlo.\n" + como_comprobarlo(en));
    // No value sends programar on as if the reply had arrived.
    if (es_lo_pedido(l.p, p)) return std::nullopt;
    return fallar(fallo_propio, en.de_quien() + " no respondió al programar el apagado (" +
                                    s.texto + "), y no lo tiene programado (tiene pendiente: " +
                                    describir(l.p) + "): no se programó.");
}

// A rehearsal is cancelled as soon as it is seen scheduled: logind keeps no dry-run mark in its
// record of a pending shutdown, and a logind restarted meanwhile would carry it out for real.
Respuesta acabar_ensayo(Enlace& en, const Programacion& p, const std::string& nota) {
    LecturaDelProgramado l = leer_programado(en.con);
    // Only a successful read can show that something else is pending. When the read fails the code
    // goes on to the cancel, because the rehearsal may be standing in logind.
    if (l.hecha() && !es_lo_pedido(l.p, p)) {
        // A rehearsal whose time has already come leaves no record: asked for with no delay, it
        // has run as a dry run before the read-back. Nothing pending is then the expected end and
        // there is nothing to cancel.
        if (!l.p.hay() && p.plazo <= microsegundos(CLOCK_REALTIME))
            return decir(nota + "Ensayo: " + en.de_quien() + " aceptó " + infinitivo(p.tipo) +
                         " el equipo ya mismo y no hizo nada (" + std::string(p.tipo) +
                         "); no queda nada pendiente.");
        // CancelScheduledShutdown takes no argument that says which shutdown is meant, so calling
        // it here would cancel the one somebody else scheduled.
        return fallar(l.p.hay() ? codigo::ya_programado : fallo_propio,
                      "El ensayo no quedó como se pidió: " + en.de_quien() + " tiene pendiente " +
                          describir(l.p) + ". No se anula nada.");
    }
    // Read before the cancel, while the rehearsal and its message are still in place.
    std::string mensaje = leer_mensaje_de_aviso(en.con);
    ResultadoDeLlamada a = llamar_anular(en.con);
    int anulado = 0;
    leer_respuesta(a, "b", &anulado);
    // The one ending that leaves a risk behind: the entry is still in logind, so the answer is a
    // failure that urges the user to cancel by hand.
    if (a.desenlace != Desenlace::respuesta)
        return fallar(fallo_propio,
                      "¡Atención! El ensayo quedó programado en " + en.de_quien() +
                          " y no se pudo anular: " + en.fallo("anular el ensayo", a).error +
                          "Si logind se reinicia antes de la hora, el apagado será de verdad. "
                          "Anúlelo ya con «shutdown -a».");
    return decir(nota + "Ensayo (" + std::string(p.tipo) + "): " + en.de_quien() + " aceptó " +
                 infinitivo(p.tipo) + " el equipo el " + hora_local(p.plazo) +
                 ", con el mensaje «" + mensaje +
                 "».\nSe anuló al momento: no queda nada pendiente.");
}

}  // namespace

Respuesta programar(const std::optional<std::string>& host, const Programacion& p) {
    Enlace en{Conexion(), host};
    if (auto r = en.abrir()) return *r;
    // Declared here so that it lives until the function returns: the lock then covers the first
    // read, the schedule and the read-back, whichever return is taken.
    Cerrojo cerrojo;
    // Without the lock the run ends before it has changed anything in logind.
    if (std::string porque = cerrojo.tomar(en.clave(), espera_cerrojo_us); !porque.empty())
        return fallar(fallo_propio, "No se programó el apagado: " + porque + ".");
    // logind would replace a pending shutdown without complaint, so the refusal with 1190 has to
    // be made here.
    LecturaDelProgramado antes = leer_programado(en.con);
    if (!antes.hecha()) return en.fallo("leer el apagado programado", antes.r);
    if (antes.p.hay())
        return fallar(codigo::ya_programado, "Ya se ha programado un apagado del sistema.(1190)\n" +
                                                 en.de_quien() + " tiene pendiente " +
                                                 describir(antes.p) + ".");

    std::string comentario(p.comentario);
    // The message goes in before the schedule so that the notices of this shutdown can carry it. A
    // refusal only adds a warning to the final answer.
    std::string nota = poner_mensaje(en, comentario);
    // sd-bus reads NUL-terminated text, which c_str() of a std::string gives.
    std::string tipo(p.tipo);
    ResultadoDeLlamada s = en.con.llamar(
        objeto, gestor, "ScheduleShutdown",
        [&](sd_bus_message* m) { return sd_bus_message_append(m, "st", tipo.c_str(), p.plazo); });
    // In these two outcomes the request may have reached logind, so its record decides. An error
    // reply or a local failure means that nothing was scheduled and is reported as it is.
    if (s.desenlace == Desenlace::sin_respuesta || s.desenlace == Desenlace::conexion_perdida) {
        if (auto r = tras_perder_la_respuesta(en, s, p)) return *r;
        nota += en.de_quien() + " no respondió a tiempo, pero el apagado quedó programado.\n";
    } else if (s.desenlace != Desenlace::respuesta) {
        return en.fallo("programar el apagado", s);
    }
    // Must come before the ordinary read-back, which would leave the rehearsal pending; it is
    // still done under the lock.
    if (p.tipo.starts_with("dry-")) return acabar_ensayo(en, p, nota);

    // logind has already accepted the request, so only a different pending shutdown counts as
    // failure. A failed read does not, and neither does an empty record, which is what a shutdown
    // with a delay of 0 seconds may leave once it has started.
    LecturaDelProgramado despues = leer_programado(en.con);
    if (despues.hecha() && despues.p.hay() && !es_lo_pedido(despues.p, p))
        return fallar(codigo::ya_programado,
                      "Ya se ha programado un apagado del sistema.(1190)\nOtro programó a la vez " +
                          describir(despues.p) + " en " + en.de_quien() +
                          ", que sustituyó al pedido.");
    std::string aviso = (host ? "El equipo " + *host : "El equipo") + " " + verbo(p.tipo) + " en " +
                        std::to_string(p.segundos) + " segundos.";
    if (!p.comentario.empty()) aviso += "\nMensaje: " + comentario;
    return decir(nota + aviso);
}

// Takes no lock: it is a single call, and the reply itself says whether there was anything to
// cancel.
Respuesta anular(const std::optional<std::string>& host) {
    Enlace en{Conexion(), host};
    if (auto r = en.abrir()) return *r;
    ResultadoDeLlamada a = llamar_anular(en.con);
    int anulado = 0;
    leer_respuesta(a, "b", &anulado);
    if (a.desenlace != Desenlace::respuesta) return en.fallo("anular el apagado", a);
    // The call succeeds even with nothing pending; the false in its reply is what becomes 1116.
    if (!anulado)
        return fallar(codigo::nada_que_anular,
                      "No se puede anular el apagado del sistema porque no había ningún apagado "
                      "en curso.(1116)");
    return decir(host ? "Se anuló el apagado programado de " + *host + "."
                      : std::string("Se anuló el apagado programado."));
}

// Works on this computer only. It goes from the session's object path to its Id and from the Id to
// the call that ends it.
Respuesta cerrar_sesion(bool ensayo) {
    Enlace en{Conexion(), std::nullopt};
    if (auto r = en.abrir()) return *r;
    ResultadoDeLlamada s = en.con.llamar(objeto, gestor, "GetSession", [](sd_bus_message* m) {
        return sd_bus_message_append(m, "s", "auto");
    });
    // Points into the reply held by `s`, which therefore has to live until the next call has used
    // the path.
    const char* ruta = nullptr;
    leer_respuesta(s, "o", &ruta);
    // Checked before the general failure so that having no session gets its own explanation. Only
    // an error reply counts, as the other outcomes say nothing about sessions.
    if (s.desenlace == Desenlace::error_recibido &&
        (s.es("org.freedesktop.login1.NoSessionForPID") ||
         s.es("org.freedesktop.login1.NoSuchSession") || s.es("System.Error.ENODATA")))
        return fallar(fallo_propio,
                      "No hay ninguna sesión que cerrar: este proceso no pertenece a ninguna "
                      "sesión de logind (" +
                          s.nombre + ": " + s.texto + ").");
    if (s.desenlace != Desenlace::respuesta) return en.fallo("buscar la sesión", s);

    // GetSession gives an object path but TerminateSession wants the session's Id, so the Id is
    // read from the object.
    ResultadoDeLlamada i = en.con.llamar(
        ruta, "org.freedesktop.DBus.Properties", "Get",
        [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", interfaz_sesion, "Id"); });
    const char* id = nullptr;
    leer_respuesta(i, "v", "s", &id);
    if (i.desenlace != Desenlace::respuesta) return en.fallo("leer la sesión", i);
    std::string sesion = id ? id : "";
    // The rehearsal stops after the real lookups, so it shows the very session that would be
    // closed.
    if (ensayo) return decir("Ensayo: se cerraría la sesión " + sesion + ".");

    ResultadoDeLlamada f = en.con.llamar(
        objeto, gestor, "TerminateSession",
        [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", sesion.c_str()); });
    if (f.desenlace != Desenlace::respuesta) return en.fallo("cerrar la sesión", f);
    return decir("Se cierra la sesión " + sesion + ".");
}

}  // namespace logind
