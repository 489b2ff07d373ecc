#include "logind/logind.hpp"

#include <systemd/sd-bus.h>

#include <cstring>
#include <memory>

#include "consola/cp850.hpp"
#include "logind/direccion.hpp"
#include "vocabulario_windows/codigos.hpp"
#include "vocabulario_windows/comandos.hpp"

namespace logind {

namespace {

constexpr const char* servicio = "org.freedesktop.login1";
constexpr const char* objeto = "/org/freedesktop/login1";
constexpr const char* gestor = "org.freedesktop.login1.Manager";
constexpr const char* interfaz_sesion = "org.freedesktop.login1.Session";

using sustituto::decir;
using sustituto::fallar;
using sustituto::Respuesta;
namespace codigo = comandos::codigo;

// What failed here, not in logind: no bus, no session, an answer nothing else explains.
constexpr int fallo_propio = 1;

// --- sd-bus handles ---

struct CerrarBus {
    void operator()(sd_bus* b) const { sd_bus_flush_close_unref(b); }
};
using Bus = std::unique_ptr<sd_bus, CerrarBus>;

struct SoltarMensaje {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Mensaje = std::unique_ptr<sd_bus_message, SoltarMensaje>;

// What a call answered when it failed: a D-Bus error, or only an errno.
class Error {
  public:
    Error() = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() { sd_bus_error_free(&e_); }

    sd_bus_error* dato() { return &e_; }
    bool es(const char* nombre) const { return sd_bus_error_has_name(&e_, nombre); }
    // A reply from the other side, not a local errno that sd-bus dressed as an error.
    bool respondido() const {
        return sd_bus_error_is_set(&e_) && std::strncmp(e_.name, "System.Error.", 13) != 0;
    }
    std::string texto(int r) const {
        if (!respondido()) return std::strerror(-r);
        std::string t = e_.name;
        if (e_.message && *e_.message) t += std::string(": ") + e_.message;
        return t;
    }

  private:
    sd_bus_error e_ = SD_BUS_ERROR_NULL;
};

// --- the connection and what its failures mean ---

// The logind the calls go to, and how a failure is told to the user.
struct Enlace {
    Bus bus;
    std::optional<std::string> host;

    std::string de_quien() const { return host ? "el logind de " + *host : std::string("logind"); }

    // Windows' code and a message for a call that failed while doing `que`.
    Respuesta fallo(std::string_view que, int r, const Error& e) const {
        std::string causa = e.texto(r);
        if (e.es(SD_BUS_ERROR_ACCESS_DENIED) ||
            e.es(SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED))
            return fallar(codigo::acceso_denegado, "Acceso denegado.(5)\n" + de_quien() +
                                                       " no permite " + std::string(que) + " (" +
                                                       causa + ").");
        if (e.es(SD_BUS_ERROR_INVALID_ARGS))
            return fallar(codigo::parametro_incorrecto, "El parámetro no es correcto.(87)\n" +
                                                            de_quien() + " no acepta " +
                                                            std::string(que) + " (" + causa + ").");
        if (e.es(SD_BUS_ERROR_SERVICE_UNKNOWN) || e.es(SD_BUS_ERROR_NAME_HAS_NO_OWNER))
            return fallar(fallo_propio, "No hay gestor de sesiones (logind, " +
                                            std::string(servicio) + ") en el bus del sistema" +
                                            (host ? " de " + *host : std::string()) + ".");
        if (host && !e.respondido())
            return fallar(codigo::equipo_inalcanzable,
                          "No se ha encontrado la ruta de acceso de la red.(53)\n"
                          "No se pudo hablar con " +
                              *host + " por ssh (" + causa + ").");
        if (!e.respondido())
            return fallar(fallo_propio,
                          "Se perdió la conexión con el bus del sistema (" + causa + ").");
        return fallar(fallo_propio,
                      de_quien() + " no pudo " + std::string(que) + " (" + causa + ").");
    }
};

// This computer's logind on the system bus ($DBUS_SYSTEM_BUS_ADDRESS when set).
Respuesta enlace_local(Enlace& en) {
    sd_bus* b = nullptr;
    int r = sd_bus_open_system(&b);
    en.bus.reset(b);
    if (r < 0)
        return fallar(fallo_propio, "No se pudo conectar con el bus del sistema (D-Bus): " +
                                        std::string(std::strerror(-r)) + ".");
    return {};
}

// Another computer's logind, over ssh. A host the program itself would refuse never reaches
// the address.
Respuesta enlace_remoto(const std::string& host, Enlace& en) {
    comandos::Host h = comandos::validar_host(host);
    if (h != comandos::Host::valido)
        return fallar(codigo::parametro_incorrecto, "El parámetro no es correcto.(87)\n" +
                                                        consola::a_utf8(comandos::motivo(h)) + ".");
    en.host = host;
    sd_bus* b = nullptr;
    int r = sd_bus_new(&b);
    en.bus.reset(b);
    if (r >= 0) r = sd_bus_set_address(b, direccion_ssh(host).c_str());
    if (r >= 0) r = sd_bus_set_bus_client(b, 1);
    if (r >= 0) r = sd_bus_start(b);
    if (r < 0)
        return fallar(codigo::equipo_inalcanzable,
                      "No se ha encontrado la ruta de acceso de la red.(53)\n"
                      "No se pudo abrir ssh hacia " +
                          host + ": " + std::strerror(-r) + ".");
    return {};
}

Respuesta enlazar(const std::optional<std::string>& host, Enlace& en) {
    return host ? enlace_remoto(*host, en) : enlace_local(en);
}

// --- the calls ---

struct Pendiente {
    std::string tipo;
    std::uint64_t plazo = 0;
};

Respuesta leer_programado(const Enlace& en, Pendiente& p) {
    Error e;
    sd_bus_message* m = nullptr;
    int r = sd_bus_get_property(en.bus.get(), servicio, objeto, gestor, "ScheduledShutdown",
                                e.dato(), &m, "(st)");
    Mensaje respuesta(m);
    const char* tipo = nullptr;
    if (r >= 0) r = sd_bus_message_read(m, "(st)", &tipo, &p.plazo);
    if (r < 0) return en.fallo("leer el apagado programado", r, e);
    p.tipo = tipo ? tipo : "";
    return {};
}

std::string verbo(std::string_view tipo) {
    if (tipo.ends_with("reboot")) return "se reiniciará";
    if (tipo.ends_with("halt")) return "se detendrá";
    return "se apagará";
}

std::string ensayo_de(std::string_view tipo) {
    return tipo.starts_with("dry-") ? "Ensayo (" + std::string(tipo) + ", no se apagará nada): "
                                    : std::string();
}

}  // namespace

Respuesta programar(const std::optional<std::string>& host, const Programacion& p) {
    Enlace en;
    if (auto r = enlazar(host, en); r.codigo != codigo::hecho) return r;
    Pendiente pendiente;
    if (auto r = leer_programado(en, pendiente); r.codigo != codigo::hecho) return r;
    if (!pendiente.tipo.empty() || pendiente.plazo != 0)
        return fallar(codigo::ya_programado, "Ya se ha programado un apagado del sistema.(1190)");

    // The message only goes with the notice: a logind that refuses it still shuts down.
    std::string comentario(p.comentario);
    Error e_aviso;
    int r = sd_bus_call_method(en.bus.get(), servicio, objeto, gestor, "SetWallMessage",
                               e_aviso.dato(), nullptr, "sb", comentario.c_str(), 1);
    std::string nota;
    if (r < 0 && !p.comentario.empty())
        nota =
            "Aviso: " + en.de_quien() + " no mostrará el comentario (" + e_aviso.texto(r) + ").\n";

    Error e;
    std::string tipo(p.tipo);
    r = sd_bus_call_method(en.bus.get(), servicio, objeto, gestor, "ScheduleShutdown", e.dato(),
                           nullptr, "st", tipo.c_str(), p.plazo);
    if (r < 0) return en.fallo("programar el apagado", r, e);

    std::string aviso = ensayo_de(p.tipo) + (host ? "El equipo " + *host : "El equipo") + " " +
                        verbo(p.tipo) + " en " + std::to_string(p.segundos) + " segundos.";
    if (!p.comentario.empty()) aviso += "\nMensaje: " + comentario;
    return decir(nota + aviso);
}

Respuesta anular(const std::optional<std::string>& host) {
    Enlace en;
    if (auto r = enlazar(host, en); r.codigo != codigo::hecho) return r;
    Error e;
    sd_bus_message* m = nullptr;
    int r = sd_bus_call_method(en.bus.get(), servicio, objeto, gestor, "CancelScheduledShutdown",
                               e.dato(), &m, "");
    Mensaje respuesta(m);
    int anulado = 0;
    if (r >= 0) r = sd_bus_message_read(m, "b", &anulado);
    if (r < 0) return en.fallo("anular el apagado", r, e);
    if (!anulado)
        return fallar(codigo::nada_que_anular,
                      "No se puede anular el apagado del sistema porque no había ningún apagado "
                      "en curso.(1116)");
    return decir(host ? "Se anuló el apagado programado de " + *host + "."
                      : std::string("Se anuló el apagado programado."));
}

Respuesta cerrar_sesion(bool ensayo) {
    Enlace en;
    if (auto r = enlace_local(en); r.codigo != codigo::hecho) return r;
    Error e;
    sd_bus_message* m = nullptr;
    int r = sd_bus_call_method(en.bus.get(), servicio, objeto, gestor, "GetSession", e.dato(), &m,
                               "s", "auto");
    Mensaje respuesta(m);
    const char* ruta = nullptr;
    if (r >= 0) r = sd_bus_message_read(m, "o", &ruta);
    if (r < 0) {
        if (e.es("org.freedesktop.login1.NoSessionForPID") ||
            e.es("org.freedesktop.login1.NoSuchSession"))
            return fallar(fallo_propio,
                          "No hay ninguna sesión que cerrar: este proceso no "
                          "pertenece a ninguna sesión de logind (" +
                              e.texto(r) + ").");
        return en.fallo("buscar la sesión", r, e);
    }

    Error e_id;
    char* id = nullptr;
    r = sd_bus_get_property_string(en.bus.get(), servicio, ruta, interfaz_sesion, "Id", e_id.dato(),
                                   &id);
    std::unique_ptr<char, decltype(&std::free)> id_propio(id, &std::free);
    if (r < 0) return en.fallo("leer la sesión", r, e_id);
    if (ensayo) {
        return decir("Ensayo: se cerraría la sesión " + std::string(id) + ".");
    }

    Error e_fin;
    r = sd_bus_call_method(en.bus.get(), servicio, objeto, gestor, "TerminateSession", e_fin.dato(),
                           nullptr, "s", id);
    if (r < 0) return en.fallo("cerrar la sesión", r, e_fin);
    return decir("Se cierra la sesión " + std::string(id) + ".");
}

}  // namespace logind
