#include "mislibre/eleccion.hpp"

#include "consola/consola.hpp"
#include "pantalla/teclas.hpp"

namespace scan = pantalla::scan;
namespace teclas = pantalla::teclas;

int elegir_de_dos(const std::function<void(int dnd)>& dibujar) {
    int dnd = 1;  // the highlighted entry
    dibujar(dnd);
    for (;;) {
        const int tecla = consola::getch();  // the key read
        if (tecla == teclas::enter) return dnd;
        if (tecla == teclas::extendida) {
            const int teclab = consola::getch();  // the second byte of an extended key
            if (teclab == scan::arriba) dnd = 1;
            if (teclab == scan::abajo) dnd = 2;
        }
        dibujar(dnd);
    }
}
