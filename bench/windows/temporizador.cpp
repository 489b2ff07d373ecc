// Says which timer durmar.exe's delays get on this Windows (or Wine): it makes the timer the
// same way the console backend does, with the same code, and prints its kind.
#include "consola/windows/temporizador.hpp"

#include <windows.h>

#include <cstdio>

int main() {
    consola::LlamadasDeLaConsola llamadas(GetStdHandle(STD_INPUT_HANDLE));
    auto tipo = llamadas.tipo_de_temporizador();
    if (!tipo) {
        std::puts("ninguno");
        return 1;
    }
    std::puts(*tipo == consola::TipoDeTemporizador::alta_resolucion ? "alta_resolucion"
                                                                    : "periodo_fino");
    return 0;
}
