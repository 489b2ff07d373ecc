/*
 * Connects to a system bus, local or through ssh, and turns sd-bus's asynchronous calls into
 * blocking ones with their own deadlines. Both opening and calling drive the bus through hasta
 * until a condition holds or time runs out. Conexion::esperar then sorts what happened into reply,
 * error reply, silence, lost connection or local failure. The property readers are plain Get calls
 * on top of that, and need a connection already opened by abrir.
 */
#include "logind/conexion.hpp"

#include <time.h>

#include <cstring>

#include "logind/direccion.hpp"
#include "logind/reloj.hpp"

namespace logind {

namespace {

std::string segundos(std::uint64_t us) {
    return std::to_string(us / 1000000u) + " s";
}

// Runs the connection until `listo` says so, or until `limite` (CLOCK_MONOTONIC). Negative
// errno of a failure, 0 at the limit, 1 when ready.
template <typename Listo>
int hasta(sd_bus* bus, std::uint64_t limite, Listo&& listo) {
    for (;;) {
        if (listo()) return 1;
        int r = sd_bus_process(bus, nullptr);
        // Tested again before the error, so that a reply delivered in the same pass as a failure
        // still counts.
        if (listo()) return 1;
        if (r < 0) return r;
        // More messages may be queued, so process again before waiting.
        if (r > 0) continue;
        std::uint64_t ahora = microsegundos(CLOCK_MONOTONIC);
        // Also keeps the unsigned subtraction below from wrapping round.
        if (ahora >= limite) return 0;
        r = sd_bus_wait(bus, limite - ahora);
        if (r < 0 && r != -EINTR) return r;
    }
}

struct RespuestaEsperada {
    bool llegada = false;
    bool abierta = true;  // the connection still up when the reply came: not sd-bus's own
    Mensaje mensaje;
};

int al_llegar(sd_bus_message* m, void* datos, sd_bus_error* /*error*/) {
    auto* e = static_cast<RespuestaEsperada*>(datos);
    e->llegada = true;
    e->abierta = sd_bus_is_open(sd_bus_message_get_bus(m)) > 0;
    // sd-bus lends the message only during the callback; the extra reference keeps it for esperar.
    e->mensaje.reset(sd_bus_message_ref(m));
    return 0;
}

// Releasing the slot drops a call still waiting, so al_llegar cannot write later into a
// RespuestaEsperada that is gone.
struct SoltarRanura {
    void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};

}  // namespace

ResultadoDeLlamada Conexion::fallo_local(int r) {
    ResultadoDeLlamada res;
    res.desenlace = Desenlace::fallo_local;
    res.texto = std::strerror(-r);
    return res;
}

std::string Conexion::abrir(const std::optional<std::string>& host) {
    sd_bus* b = nullptr;
    int r = 0;
    if (host) {
        r = sd_bus_new(&b);
        // Owned at once, so a failure in any later step still frees the bus.
        bus_.reset(b);
        if (r >= 0) r = sd_bus_set_address(b, direccion_ssh(*host).c_str());
        if (r >= 0) r = sd_bus_set_bus_client(b, 1);
        if (r >= 0) r = sd_bus_start(b);
    } else {
        r = sd_bus_open_system(&b);
        bus_.reset(b);
    }
    const std::uint64_t espera = host ? espera_conexion_remota_us : espera_conexion_local_us;
    // Starting the bus does not wait for authentication or for the bus's greeting; ready means
    // both are done.
    if (r >= 0)
        r = hasta(bus_.get(), microsegundos(CLOCK_MONOTONIC) + espera,
                  [&] { return sd_bus_is_ready(b) > 0; });
    if (r > 0) return "";
    bus_.reset();
    if (r == 0) return "no hubo respuesta en " + segundos(espera);
    return std::strerror(-r);
}

ResultadoDeLlamada Conexion::esperar(sd_bus_message* peticion) {
    RespuestaEsperada espera;
    sd_bus_slot* s = nullptr;
    // sd-bus's own timeout is left beyond ours, so that a reply it makes up never arrives first.
    int r = sd_bus_call_async(bus_.get(), &s, peticion, al_llegar, &espera,
                              espera_llamada_us + 60'000'000);
    // Declared after `espera`, hence destroyed before it: the callback is cut off while its target
    // still exists.
    std::unique_ptr<sd_bus_slot, SoltarRanura> ranura(s);
    if (r < 0) return fallo_local(r);
    r = hasta(bus_.get(), microsegundos(CLOCK_MONOTONIC) + espera_llamada_us,
              [&] { return espera.llegada; });

    ResultadoDeLlamada res;
    if (r == 0) {
        res.desenlace = Desenlace::sin_respuesta;
        res.texto = "no hubo respuesta en " + segundos(espera_llamada_us);
        return res;
    }
    // Comes before the error check, because sd-bus answers waiting calls with an error of its own
    // when the connection drops, and that would pass for logind's.
    if (r < 0 || !espera.abierta) {
        res.desenlace = Desenlace::conexion_perdida;
        res.texto = r < 0 ? std::strerror(-r) : "se cortó la conexión";
        return res;
    }
    const sd_bus_error* e = sd_bus_message_get_error(espera.mensaje.get());
    if (e && e->name) {
        res.desenlace = Desenlace::error_recibido;
        res.nombre = e->name;
        res.texto = e->message ? e->message : "";
        return res;
    }
    res.desenlace = Desenlace::respuesta;
    res.respuesta = std::move(espera.mensaje);
    return res;
}

namespace {

ResultadoDeLlamada leer_de(Conexion& c, const char* servicio, const char* ruta,
                           const char* interfaz, const char* nombre) {
    return c.llamar_a(
        servicio, ruta, "org.freedesktop.DBus.Properties", "Get",
        [&](sd_bus_message* m) { return sd_bus_message_append(m, "ss", interfaz, nombre); });
}

}  // namespace

ResultadoDeLlamada leer_propiedad(Conexion& c, const char* nombre) {
    return leer_de(c, "org.freedesktop.login1", "/org/freedesktop/login1",
                   "org.freedesktop.login1.Manager", nombre);
}

ResultadoDeLlamada leer_propiedad_de_hora(Conexion& c, const char* nombre) {
    return leer_de(c, "org.freedesktop.timedate1", "/org/freedesktop/timedate1",
                   "org.freedesktop.timedate1", nombre);
}

}  // namespace logind
