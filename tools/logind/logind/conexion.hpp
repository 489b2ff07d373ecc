// A connection to a logind and calls on it whose every wait is bounded, each ending in what
// happened: logind's reply, an error logind (or the bus on its side) sent back, no reply in
// time, a connection lost, or a failure of sd-bus here. sd-bus's own waits are 25 s per call
// and 90 s to connect, and it reports its local failures with the same error names as replies
// (a timeout as org.freedesktop.DBus.Error.Timeout, an EPERM here as AccessDenied), so the
// waits and the telling apart are done here.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace logind {

inline constexpr std::uint64_t espera_llamada_us = 5'000'000;
inline constexpr std::uint64_t espera_conexion_local_us = 5'000'000;
// ssh gives up connecting after its ConnectTimeout=10; then the login and the bridge's start.
inline constexpr std::uint64_t espera_conexion_remota_us = 20'000'000;

struct SoltarMensaje {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Mensaje = std::unique_ptr<sd_bus_message, SoltarMensaje>;

enum class Desenlace { respuesta, error_recibido, sin_respuesta, conexion_perdida, fallo_local };

struct ResultadoDeLlamada {
    Desenlace desenlace = Desenlace::fallo_local;
    Mensaje respuesta;   // with Desenlace::respuesta
    std::string nombre;  // the error's D-Bus name, with Desenlace::error_recibido
    std::string texto;   // the error's message, or the local errno's words

    bool es(std::string_view error) const { return nombre == error; }
};

class Conexion {
  public:
    // This computer's system bus ($DBUS_SYSTEM_BUS_ADDRESS when set), or over ssh to `host`.
    // Empty when connected, else why not.
    std::string abrir(const std::optional<std::string>& host);

    // Method `metodo` of `interfaz` on logind's object `ruta`, with the arguments appended by
    // `poner` (nothing when null).
    template <typename Poner>
    ResultadoDeLlamada llamar(const char* ruta, const char* interfaz, const char* metodo,
                              Poner&& poner) {
        return llamar_a("org.freedesktop.login1", ruta, interfaz, metodo,
                        std::forward<Poner>(poner));
    }

    // The same on another service of that computer's system bus.
    template <typename Poner>
    ResultadoDeLlamada llamar_a(const char* servicio, const char* ruta, const char* interfaz,
                                const char* metodo, Poner&& poner) {
        sd_bus_message* m = nullptr;
        int r = sd_bus_message_new_method_call(bus_.get(), &m, servicio, ruta, interfaz, metodo);
        Mensaje peticion(m);
        if (r >= 0) r = poner(m);
        if (r < 0) return fallo_local(r);
        return esperar(peticion.get());
    }

    bool abierta() const { return bus_ != nullptr; }

  private:
    struct Cerrar {
        void operator()(sd_bus* b) const { sd_bus_close_unref(b); }  // never a flush that waits
    };
    std::unique_ptr<sd_bus, Cerrar> bus_;

    static ResultadoDeLlamada fallo_local(int r);
    ResultadoDeLlamada esperar(sd_bus_message* peticion);
};

// Properties.Get of logind's manager.
ResultadoDeLlamada leer_propiedad(Conexion& c, const char* nombre);
// Properties.Get of systemd's time and date service (timedated), bus-activated where it ships.
ResultadoDeLlamada leer_propiedad_de_hora(Conexion& c, const char* nombre);

}  // namespace logind
