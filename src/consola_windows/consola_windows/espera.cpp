/*
 * Picks the first timer that can be created, in order of preference, and waits on it, arming it
 * only when the deadline changes.
 */
#include "consola_windows/espera.hpp"

namespace consola_windows {

std::optional<TipoDeTemporizador> crear_temporizador(LlamadasDeTemporizador& llamadas) {
    if (llamadas.crear(CreacionDeTemporizador::ex_alta_resolucion))
        return TipoDeTemporizador::alta_resolucion;
    for (auto creacion : {CreacionDeTemporizador::ex_ordinario, CreacionDeTemporizador::antiguo})
        if (llamadas.crear(creacion)) return TipoDeTemporizador::periodo_fino;
    return std::nullopt;
}

LlamadasDeEspera::Aviso Espera::hasta(LlamadasDeEspera::Momento fin) {
    if (armado_ != fin) {
        llamadas_.armar(fin);
        armado_ = fin;
    }
    const bool afinar = tipo_ == TipoDeTemporizador::periodo_fino;
    // The finer period is held only around the wait and released whatever ended it.
    if (afinar) llamadas_.afinar_periodo();
    LlamadasDeEspera::Aviso aviso = llamadas_.aguardar();
    if (afinar) llamadas_.soltar_periodo();
    // A deadline that has passed is forgotten, so asking for it again arms the timer anew; after
    // any other notice it stays armed.
    if (aviso == LlamadasDeEspera::Aviso::plazo) armado_.reset();
    return aviso;
}

}  // namespace consola_windows
