#include "tiempo.hpp"

#include <algorithm>
#include <climits>

#include "consola/consola.hpp"
#include "pantalla/colores.hpp"
#include "piezas.hpp"

namespace color = pantalla::color;

int segundos(const Tiempo& t) {
    // The LL factors widen the sum before the clamp: 600000 hours are 2160000000 seconds, too many
    // for a 32-bit int, and come back as INT_MAX.
    long long total = 3600LL * t.h + 60LL * t.m + t.s;
    return static_cast<int>(std::clamp<long long>(total, INT_MIN, INT_MAX));
}

std::string en_palabras(const Tiempo& t) {
    return std::to_string(t.h) + " horas " + std::to_string(t.m) + " minutos " +
           std::to_string(t.s) + " segundos";
}

void pedir_tiempo(int fila, const std::array<int, 3>& colores, Tiempo& t) {
    constexpr std::array<std::string_view, 3> preguntas = {
        "Escribe las horas: ", "Escribe los minutos: ", "Escribe los segundos: "};
    const std::array<int*, 3> campos = {&t.h, &t.m, &t.s};
    consola::textbackground(color::azul);
    for (std::size_t i = 0; i < 3; ++i) {
        consola::textcolor(colores[i]);
        en(2, fila + static_cast<int>(i), preguntas[i]);
        consola::leer_entero(*campos[i]);
    }
}

void mostrar_datos(int fila, const Tiempo& t, std::string_view despues) {
    consola::textcolor(color::blanco);
    en(2, fila, "Los datos introducidos son: ");
    consola::imprimir(en_palabras(t) + std::string(despues) + "\n");
}

void contar_hasta_entrega(int t) {
    // A delay of 18 shows 18, 17 and 16; one of 15 or less, negatives included, returns at once.
    for (; t > 15; --t) {
        consola::gotoxy(28, 5);
        // The trailing spaces wipe the digit left over when the number gets shorter, as from 100
        // to 99.
        consola::imprimir("Quedan " + std::to_string(t) + " segundos   ");
        consola::delay(1000);
    }
}
