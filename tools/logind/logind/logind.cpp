#include "logind/logind.hpp"

#include <time.h>

#include <chrono>
#include <cstdlib>

#include "comandos/codigos.hpp"
#include "comandos/comandos.hpp"
#include "fontaneria/senales_retenidas.hpp"
#include "logind/cerrojo_de_logind.hpp"
#include "logind/conexion.hpp"
#include "logind/llamadas.hpp"
#include "logind/reloj.hpp"
#include "logind/respuestas.hpp"

namespace logind {

namespace {

// Long enough for seven other runs to read, schedule and read back, each within its own waits.
constexpr std::chrono::seconds espera_del_cerrojo{10};

using respuestas::Paso;
using sustituto::Respuesta;

// The logind the calls go to.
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

    // Names the logind for the lock, so that runs aimed at different ones do not wait for each
    // other. A local bus address that is set but empty counts as unset and gives the usual socket.
    std::string clave() const {
        if (host) return "ssh:" + *host;
        const char* direccion = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        return direccion && *direccion ? direccion : "unix:path=/run/dbus/system_bus_socket";
    }

    // Empty when connected, else the answer to give.
    std::optional<Respuesta> abrir() {
        if (host) {
            comandos::VeredictoDeHost h = comandos::validar_host(*host);
            if (h != comandos::VeredictoDeHost::valido) return respuestas::host_no_valido(h);
        }
        std::string porque = con.abrir(host);
        if (porque.empty()) return std::nullopt;
        if (host) return respuestas::inalcanzable(*host, porque);
        return respuestas::sin_bus_del_sistema(porque);
    }
};

// The notes gathered on the way go before the answer's own words, wherever those go.
Respuesta con_nota(const std::string& nota, Respuesta r) {
    (r.codigo == comandos::codigo::hecho ? r.salida : r.error).insert(0, nota);
    return r;
}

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

// A remote deadline is set by the remote's clock, which may be minutes off this one's: moved
// to that clock. Whether it could be read.
bool plazo_por_su_reloj(Enlace& en, Programacion& p, std::string& nota) {
    const std::uint64_t envio = microsegundos(CLOCK_MONOTONIC);
    Leido<std::uint64_t> alla = leer_hora(en.con);
    if (!alla.hecho()) {
        nota += respuestas::nota_sin_hora(*en.host, alla.r);
        return false;
    }
    const std::uint64_t vuelta = microsegundos(CLOCK_MONOTONIC) - envio;
    // Read over there most likely half-way through the call.
    const std::uint64_t aqui = microsegundos(CLOCK_REALTIME) - vuelta / 2;
    en.desfase_us = static_cast<std::int64_t>(alla.valor - aqui);
    p.plazo += static_cast<std::uint64_t>(en.desfase_us);
    return true;
}

// The message only goes with the notice: a logind that refuses it still shuts down. Whether
// logind took it.
bool poner_mensaje(Enlace& en, std::string_view comentario, std::string& nota) {
    ResultadoDeLlamada r = llamar_poner_aviso(en.con, {std::string(comentario), 1});
    if (r.desenlace == Desenlace::respuesta) return true;
    if (!comentario.empty()) nota += respuestas::nota_sin_comentario(en.host, r);
    return false;
}

// What was found before ours was set, when nothing of ours stays pending. Empty when put back
// (or nothing to put back), else a note saying it was not.
std::string devolver_aviso(Enlace& en, const std::optional<Aviso>& previo) {
    if (!previo) return "";
    ResultadoDeLlamada r = llamar_poner_aviso(en.con, *previo);
    if (r.desenlace == Desenlace::respuesta) return "";
    return respuestas::nota_aviso_no_devuelto(en.host, *previo, r);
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

// ScheduleShutdown got no reply (`s`): what logind holds says whether it was done.
Releido tras_perder_la_respuesta(Enlace& en, const ResultadoDeLlamada& s, const Programacion& p) {
    if (std::string porque = seguir_tras(en, s); !porque.empty())
        return {Quedo::no_se, respuestas::programado_incierto_sin_conexion(en.host, s, porque)};
    Leido<ProgramadoEnLogind> l = leer_programado(en.con);
    if (!l.hecho()) return {Quedo::no_se, respuestas::programado_incierto_sin_lectura(en.host, s)};
    if (es_lo_pedido(l.valor, p)) return {Quedo::si, {}};
    return {Quedo::no, respuestas::no_programado(en.host, s, l.valor)};
}

// A rehearsal whose schedule logind may or may not have done: nothing was pending before it,
// and logind takes one connection's calls in order, so the cancel's answer tells.
Respuesta anular_ensayo_incierto(Enlace& en, const std::optional<Aviso>& previo,
                                 const Respuesta& incierto) {
    if (!en.con.abierta()) return respuestas::ensayo_incierto_sin_conexion(incierto);
    Leido<bool> a = llamar_anular(en.con);
    if (!a.hecho()) return respuestas::ensayo_incierto_sin_anular(en.host, a.r);
    std::string devuelto = devolver_aviso(en, previo);
    if (!a.valor) return con_nota(devuelto, respuestas::ensayo_incierto_no_programado(en.host));
    return con_nota(devuelto, respuestas::ensayo_incierto_anulado(en.host));
}

// A rehearsal is cancelled as soon as it is seen scheduled: logind keeps no dry-run mark in its
// record of a pending shutdown, and a logind restarted meanwhile would carry it out for real.
// `puesto` is the wall message logind took, for the answer to say.
Respuesta acabar_ensayo(Enlace& en, const Programacion& p, const std::optional<Aviso>& puesto,
                        const std::optional<Aviso>& previo) {
    Leido<ProgramadoEnLogind> l = leer_programado(en.con);
    if (l.hecho() && !es_lo_pedido(l.valor, p)) {
        if (!l.valor.hay() && p.plazo <= en.ahora_alla()) {
            std::string devuelto = devolver_aviso(en, previo);
            return con_nota(devuelto, respuestas::ensayo_inmediato(en.host, p.tipo));
        }
        return respuestas::ensayo_distinto(en.host, l.valor);
    }
    Leido<bool> a = llamar_anular(en.con);
    if (!a.hecho()) return respuestas::ensayo_sin_anular(en.host, a.r);
    std::string devuelto = devolver_aviso(en, previo);
    return con_nota(devuelto, respuestas::ensayo_hecho(en.host, p, puesto));
}

// CancelScheduledShutdown got no reply (`a`): nothing pending any more is what was asked.
Respuesta tras_perder_la_anulacion(Enlace& en, const ResultadoDeLlamada& a) {
    if (std::string porque = seguir_tras(en, a); !porque.empty())
        return respuestas::anulacion_incierta_sin_conexion(en.host, a, porque);
    Leido<ProgramadoEnLogind> l = leer_programado(en.con);
    if (!l.hecho()) return respuestas::anulacion_incierta_sin_lectura(en.host, a);
    if (l.valor.hay()) return respuestas::no_anulado(en.host, a, l.valor);
    return respuestas::anulado_sin_respuesta(en.host, a);
}

}  // namespace

Respuesta programar(const std::optional<std::string>& host, const Programacion& pedida) {
    Enlace en{Conexion(), host};
    if (auto r = en.abrir()) return *r;
    std::string nota;
    CerrojoDeLogind cerrojo;
    if (std::string porque = cerrojo.tomar(en.clave(), espera_del_cerrojo); !porque.empty())
        nota += respuestas::nota_sin_cerrojo(porque);
    Leido<ProgramadoEnLogind> antes = leer_programado(en.con);
    if (!antes.hecho())
        return con_nota(nota, respuestas::fallo(host, Paso::leer_lo_programado, antes.r));
    if (antes.valor.hay()) return con_nota(nota, respuestas::ya_programado(host, antes.valor));

    Programacion p = pedida;
    const bool hora_de_alla = !host || plazo_por_su_reloj(en, p, nota);
    std::optional<Aviso> previo = leer_aviso(en.con);
    if (!poner_mensaje(en, p.comentario, nota)) previo.reset();  // nothing to undo
    const bool ensayo = p.tipo.starts_with("dry-");
    std::optional<Aviso> puesto;
    if (ensayo) puesto = leer_aviso(en.con);

    // A rehearsal's schedule is undone by this process alone: what would end it waits until
    // nothing of the rehearsal stays with logind.
    fontaneria::SenalesRetenidas retenidas(ensayo);
    ResultadoDeLlamada s = llamar_programar(en.con, p.tipo, p.plazo);
    if (s.desenlace == Desenlace::error_recibido || s.desenlace == Desenlace::fallo_local)
        return con_nota(nota + devolver_aviso(en, previo),
                        respuestas::fallo(host, Paso::programar, s));
    if (s.desenlace != Desenlace::respuesta) {
        Releido r = tras_perder_la_respuesta(en, s, p);
        if (r.quedo == Quedo::no) return con_nota(nota + devolver_aviso(en, previo), r.respuesta);
        if (r.quedo == Quedo::no_se)
            return con_nota(nota,
                            ensayo ? anular_ensayo_incierto(en, previo, r.respuesta) : r.respuesta);
        nota += respuestas::nota_programado_sin_respuesta(host);
    }
    if (ensayo) return con_nota(nota, acabar_ensayo(en, p, puesto, previo));

    Leido<ProgramadoEnLogind> despues = leer_programado(en.con);
    if (despues.hecho() && despues.valor.hay() && !es_lo_pedido(despues.valor, p))
        return con_nota(nota, respuestas::sustituido(host, despues.valor));
    return con_nota(nota, respuestas::programado(host, p, hora_de_alla));
}

Respuesta anular(const std::optional<std::string>& host) {
    Enlace en{Conexion(), host};
    if (auto r = en.abrir()) return *r;
    Leido<bool> a = llamar_anular(en.con);
    if (a.r.desenlace == Desenlace::sin_respuesta || a.r.desenlace == Desenlace::conexion_perdida)
        return tras_perder_la_anulacion(en, a.r);
    if (!a.hecho()) return respuestas::fallo(host, Paso::anular, a.r);
    if (!a.valor) return respuestas::nada_que_anular();
    return respuestas::anulado(host);
}

Respuesta cerrar_sesion(bool ensayo) {
    Enlace en{Conexion(), std::nullopt};
    if (auto r = en.abrir()) return *r;
    Leido<std::string> ruta = buscar_sesion(en.con);
    if (es_fuera_de_sesion(ruta.r)) return respuestas::ninguna_sesion(ruta.r);
    if (!ruta.hecho()) return respuestas::fallo(en.host, Paso::buscar_la_sesion, ruta.r);

    Leido<std::string> id = leer_id_de_sesion(en.con, ruta.valor);
    if (!id.hecho()) return respuestas::fallo(en.host, Paso::leer_la_sesion, id.r);
    if (ensayo) return respuestas::ensayo_de_sesion(id.valor);

    ResultadoDeLlamada f = llamar_cerrar_sesion(en.con, id.valor);
    if (f.desenlace != Desenlace::respuesta)
        return respuestas::fallo(en.host, Paso::cerrar_la_sesion, f);
    return respuestas::sesion_cerrada(id.valor);
}

}  // namespace logind
