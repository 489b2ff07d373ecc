/*
 * Wraps single logind and timedated calls, turning replies into plain C++ values. Each function
 * sends its request through Conexion, and those that expect values pass the reply to
 * leer_respuesta with its D-Bus types. The outcome is returned beside the value, which stays at
 * its default when the call fails, so callers must check the outcome first. Ending a session takes
 * three calls in order: buscar_sesion for the object path, leer_id_de_sesion for its id, and
 * llamar_cerrar_sesion with that id.
 */
#include "logind/llamadas.hpp"

#include <systemd/sd-bus.h>

namespace logind {

namespace {

constexpr const char* objeto = "/org/freedesktop/login1";
constexpr const char* gestor = "org.freedesktop.login1.Manager";
constexpr const char* interfaz_sesion = "org.freedesktop.login1.Session";

// Reads a reply's values; a reply that does not hold them is a failure of our own side.
template <typename... Destinos>
void leer_respuesta(ResultadoDeLlamada& r, const char* tipos, Destinos... destinos) {
    // Without a reply nothing is read: the original error stays in `r` and the destinations keep
    // their initial values.
    if (r.desenlace == Desenlace::respuesta &&
        sd_bus_message_read(r.respuesta.get(), tipos, destinos...) < 0)
        r = ResultadoDeLlamada{Desenlace::fallo_local, nullptr, "", "respuesta inesperada"};
}

// A string the reply holds, or empty: the reply's memory goes with it.
std::string copia(const char* texto) {
    return texto ? texto : "";
}

}  // namespace

Leido<ProgramadoEnLogind> leer_programado(Conexion& c) {
    Leido<ProgramadoEnLogind> l{leer_propiedad(c, "ScheduledShutdown"), {}};
    const char* tipo = nullptr;
    // Properties.Get wraps its value in a variant, so "v" must be followed by the signature
    // expected inside, here a struct of a string and a 64-bit number.
    leer_respuesta(l.r, "v", "(st)", &tipo, &l.valor.plazo);
    l.valor.tipo = copia(tipo);
    return l;
}

std::optional<Aviso> leer_aviso(Conexion& c) {
    ResultadoDeLlamada m = leer_propiedad(c, "WallMessage");
    ResultadoDeLlamada a = leer_propiedad(c, "EnableWallMessages");
    const char* texto = nullptr;
    Aviso aviso;
    leer_respuesta(m, "v", "s", &texto);
    leer_respuesta(a, "v", "b", &aviso.activo);
    // Half an answer is no answer: if either property could not be read, the caller gets nothing.
    if (m.desenlace != Desenlace::respuesta || a.desenlace != Desenlace::respuesta || !texto)
        return std::nullopt;
    aviso.mensaje = texto;
    return aviso;
}

ResultadoDeLlamada llamar_poner_aviso(Conexion& c, const Aviso& aviso) {
    return c.llamar(objeto, gestor, "SetWallMessage", [&](sd_bus_message* m) {
        return sd_bus_message_append(m, "sb", aviso.mensaje.c_str(), aviso.activo);
    });
}

ResultadoDeLlamada llamar_programar(Conexion& c, std::string_view tipo, std::uint64_t plazo) {
    // sd-bus needs a zero-terminated string, which a string_view does not promise. The lambda
    // borrows this copy, which lives until the call returns.
    const std::string nombre(tipo);
    return c.llamar(objeto, gestor, "ScheduleShutdown", [&](sd_bus_message* m) {
        return sd_bus_message_append(m, "st", nombre.c_str(), plazo);
    });
}

Leido<bool> llamar_anular(Conexion& c) {
    Leido<bool> l{
        c.llamar(objeto, gestor, "CancelScheduledShutdown", [](sd_bus_message*) { return 0; }),
        false};
    // sd-bus stores a D-Bus boolean through an int pointer, so it cannot be read straight into the
    // bool.
    int anulado = 0;
    leer_respuesta(l.r, "b", &anulado);
    l.valor = anulado != 0;
    return l;
}

Leido<std::string> buscar_sesion(Conexion& c) {
    Leido<std::string> l{
        c.llamar(objeto, gestor, "GetSession",
                 [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "auto"); }),
        {}};
    const char* ruta = nullptr;
    leer_respuesta(l.r, "o", &ruta);
    l.valor = copia(ruta);
    return l;
}

// Only an error sent back counts; a timeout or lost connection says nothing about the session.
// sd-bus names plain errno values System.Error.*, hence the ENODATA spelling.
bool es_fuera_de_sesion(const ResultadoDeLlamada& s) {
    return s.desenlace == Desenlace::error_recibido &&
           (s.es("org.freedesktop.login1.NoSessionForPID") ||
            s.es("org.freedesktop.login1.NoSuchSession") || s.es("System.Error.ENODATA"));
}

Leido<std::string> leer_id_de_sesion(Conexion& c, const std::string& ruta) {
    Leido<std::string> l{c.llamar(ruta.c_str(), "org.freedesktop.DBus.Properties", "Get",
                                  [](sd_bus_message* m) {
                                      return sd_bus_message_append(m, "ss", interfaz_sesion, "Id");
                                  }),
                         {}};
    const char* id = nullptr;
    leer_respuesta(l.r, "v", "s", &id);
    l.valor = copia(id);
    return l;
}

ResultadoDeLlamada llamar_cerrar_sesion(Conexion& c, const std::string& id) {
    return c.llamar(objeto, gestor, "TerminateSession",
                    [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", id.c_str()); });
}

// This is the clock of the computer at the other end of `c`, in microseconds since 1970, which may
// differ from the local one.
Leido<std::uint64_t> leer_hora(Conexion& c) {
    Leido<std::uint64_t> l{leer_propiedad_de_hora(c, "TimeUSec"), 0};
    leer_respuesta(l.r, "v", "t", &l.valor);
    return l;
}

}  // namespace logind
