#include "argumentos.hpp"
#include "consola/consola.hpp"
#include "consola/sistema.hpp"
#include "linea_de_ordenes/linea_de_ordenes.hpp"
#include "principal.hpp"

int main(int argc, char** argv) {
    auto sistema = linea_de_ordenes::linea_de_windows() ? argumentos::Sistema::windows
                                                        : argumentos::Sistema::posix;
    if (auto r = argumentos::responder(linea_de_ordenes::argumentos(argc, argv), sistema)) {
        if (!r->salida.empty() && !linea_de_ordenes::escribir_salida(r->salida))
            r = argumentos::salida_perdida();
        linea_de_ordenes::escribir_error(r->error);
        return r->estado;
    }
    consola::instalar(consola::sistema());
    principal();
}
