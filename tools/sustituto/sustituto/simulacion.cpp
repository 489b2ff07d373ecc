#include "simulacion.hpp"

#include <chrono>

#include "comandos/palabras_de_windows.hpp"

namespace sustituto {

namespace windows = comandos::windows;

namespace {

std::string el_equipo(const std::optional<std::string>& host) {
    return host ? "el equipo " + *host : "el equipo";
}

// Why a state that was not read stops the run; nothing for one read or absent.
std::optional<Respuesta> fallo_de_lectura(ResultadoDeLectura lectura) {
    switch (lectura) {
        case ResultadoDeLectura::leida:
        case ResultadoDeLectura::ausente:
            return std::nullopt;
        case ResultadoDeLectura::ilegible:
            return fallar(windows::acceso_denegado.codigo,
                          "Simulación: no se pudo leer el estado de los apagados programados.\n" +
                              std::string(windows::acceso_denegado.palabras));
        case ResultadoDeLectura::sin_recursos:
            return fallar(fallo_propio,
                          "Simulación: no quedan descriptores de archivo libres para leer el "
                          "estado de los apagados programados.");
        case ResultadoDeLectura::danada:
            return fallar(fallo_propio,
                          "Simulación: el estado de los apagados programados está dañado (ocupa "
                          "más de 1 MiB); no se ha tocado.");
    }
    return std::nullopt;
}

}  // namespace

long long ahora() {
    using namespace std::chrono;
    // Rounds down to whole seconds, the unit in which deadlines are kept.
    return floor<seconds>(system_clock::now()).time_since_epoch().count();
}

Simulacion::Simulacion(Almacen& almacen, long long ahora, std::string usuario)
    : almacen_(almacen), ahora_(ahora), usuario_(std::move(usuario)) {}

std::optional<Respuesta> Simulacion::tomar(std::unique_ptr<CerrojoDelEstado>& cerrojo,
                                           Estado& estado) {
    Bloqueo bloqueo = almacen_.bloquear();
    if (bloqueo.ocupado) {
        const auto espera = std::chrono::duration_cast<std::chrono::seconds>(almacen_.espera());
        return fallar(fallo_propio,
                      "Simulación: otro proceso tiene bloqueado el estado de los apagados "
                      "programados desde hace " +
                          std::to_string(espera.count()) + " s; no se ha cambiado nada.");
    }
    if (!bloqueo.cerrojo)
        return fallar(fallo_propio,
                      "Simulación: no se pudo bloquear el estado de los apagados programados.");
    cerrojo = std::move(bloqueo.cerrojo);
    Contenido contenido = almacen_.leer();
    if (auto fallo = fallo_de_lectura(contenido.lectura)) return fallo;
    estado = Estado::leer(contenido.texto, ahora_);
    return std::nullopt;
}

Respuesta Simulacion::programar(const Orden& o) {
    std::unique_ptr<CerrojoDelEstado> cerrojo;
    Estado estado;
    if (auto fallo = tomar(cerrojo, estado)) return *fallo;
    if (estado.hay_para(o.host)) return fallar(windows::ya_programado);
    long long segundos = segundos_de(o);
    estado.agregar({o.accion, ahora_ + segundos, o.host.value_or(""), o.comentario.value_or("")});
    std::string texto = estado.texto();
    // A state the next run would refuse as damaged is never written: every later run, cancels
    // too, would fail on it.
    if (texto.size() > tamano_maximo)
        return parametro_no_valido(
            "Simulación: el comentario es demasiado largo para guardar el apagado (el estado "
            "no puede pasar de 1 MiB).");
    if (!almacen_.reemplazar(texto))
        return fallar(fallo_propio, "Simulación: no se pudo guardar el apagado programado.");
    std::string verbo = o.accion == Accion::reiniciar ? " se reiniciará en " : " se apagará en ";
    std::string aviso =
        "Simulación: " + el_equipo(o.host) + verbo + std::to_string(segundos) + " segundos.";
    if (o.comentario && !o.comentario->empty()) aviso += "\nMensaje: " + *o.comentario;
    return decir(aviso);
}

Respuesta Simulacion::anular(const Orden& o) {
    std::unique_ptr<CerrojoDelEstado> cerrojo;
    Estado estado;
    if (auto fallo = tomar(cerrojo, estado)) return *fallo;
    if (!estado.anular(o.host)) return fallar(windows::nada_que_anular);
    if (!almacen_.reemplazar(estado.texto()))
        return fallar(fallo_propio, "Simulación: no se pudo anular el apagado programado.");
    return decir(o.host ? "Simulación: se anuló el apagado programado de " + *o.host + "."
                        : std::string("Simulación: se anuló el apagado programado."));
}

Respuesta Simulacion::cerrar_sesion() {
    return decir("Simulación: se cerraría la sesión de " + usuario_ + ".");
}

Respuesta Simulacion::ayuda() {
    return decir(std::string(uso_de_shutdown) +
                 "\nSimulación: ninguna orden apaga ni cierra nada en este sistema.");
}

}  // namespace sustituto
