/*
 * Runs a timed wait, remembering the armed deadline between calls.
 */
#include "consola_windows/espera.hpp"

namespace consola {

LlamadasDeEspera::Aviso Espera::hasta(LlamadasDeEspera::Momento fin) {
    if (armado_ != fin) {
        llamadas_.armar(fin);
        armado_ = fin;
    }
    const bool afinar = tipo_ == TipoDeTemporizador::periodo_fino;
    if (afinar) llamadas_.afinar_periodo();
    LlamadasDeEspera::Aviso aviso = llamadas_.aguardar();
    if (afinar) llamadas_.soltar_periodo();
    // A timer that went off is spent; forgetting it makes an equal deadline arm again.
    if (aviso == LlamadasDeEspera::Aviso::plazo) armado_.reset();
    return aviso;
}

}  // namespace consola
