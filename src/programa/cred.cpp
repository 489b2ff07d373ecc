#include "cred.hpp"

#include <random>
#include <string>
#include <string_view>

#include "consola/consola.hpp"
#include "durmar.hpp"
#include "pantalla/colores.hpp"

namespace {

constexpr std::string_view marca = "c:/windows/mvxcred.kry";
constexpr unsigned colores_conio = pantalla::color::blanco + 1;

std::string espada() {
    std::string nombre(durmar::autor);
    nombre.resize(32, ' ');
    return std::string() +
           "                                               __\n"
           "                                              /  \\\n"
           "                                              \\||/\n"
           "                           ______   ______    ||||         \n"
           "                          <_____ \\ <_____ \\   ||||        ____\n"
           "      __________________________\\ \\______\\ \\__||||______ / \\  \\\n"
           "     /    \xF7 " +
           nombre +
           "/ |||| / / /|   \\ /\\\n"
           "    <      --------------------------------<  ||||/ / / |    < @\n"
           "     \\__________________________   ______   \\_||||_/_/__|   / \\/\n"
           "                           _____/ / _____/ /  ||||       \\_/__/     \n"
           "                          <______/ <______/   ||||        \n"
           "                                              ||||\n"
           "                                              /||\\\n"
           "                                              \\__/\n";
}

// The first run on a machine types slowly in fixed colours and leaves the marker behind;
// later runs type at once in colours drawn at random. Gives the pause between letters.
int colores() {
    if (consola::se_abre(marca, unidad_c::Modo::texto)) {
        std::mt19937 azar(consola::semilla());
        consola::textcolor(static_cast<int>(azar() % colores_conio));
        consola::textbackground(static_cast<int>(azar() % colores_conio));
        return 0;
    }
    consola::crear_archivo(marca);
    consola::textcolor(pantalla::color::amarillo);
    consola::textbackground(pantalla::color::negro);
    return 100;
}

// Types the text letter by letter on its row behind a slash cursor, `dely` milliseconds apart.
void teclear(std::string_view texto, int fila, int dely) {
    int bucle = 1;  // the column of the next letter
    if (fila != 15) consola::gotoxy(bucle, fila);
    consola::imprimir("/");
    consola::delay(dely);
    for (std::size_t k = 0; k < texto.size(); ++k) {
        consola::gotoxy(bucle, fila);
        consola::imprimir(" \\");
        consola::gotoxy(bucle, fila);
        bucle += 1;
        consola::imprimir(texto.substr(k, 1));
        if (k + 1 < texto.size()) {
            consola::imprimir("/");
            consola::delay(dely);
        }
    }
}

}  // namespace

void cred() {
    const int dely = colores();  // the pause between letters: 100 on a first run, else 0
    consola::clrscr();
    consola::imprimir(espada());
    teclear("Programa creado por " + std::string(durmar::autor), 15, dely);
    teclear("Para alguna queja por favor escribe a: " + std::string(durmar::contacto), 18, dely);
    consola::imprimir("\n\nSaliendo en ");
    consola::gotoxy(13, 20);
    for (int mnopq = 5;; mnopq -= 1) {  // the seconds left before the end
        consola::gotoxy(13, 20);
        if (mnopq == 0) consola::terminar(48);
        consola::imprimir(mnopq);
        consola::delay(1000);
    }
}
