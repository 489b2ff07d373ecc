// The sixteen colours of the text console.
#pragma once

namespace pantalla {

// The colour numbers of `textcolor` and `textbackground`, in conio order. Backgrounds take only
// the first eight; a text colour from 8 on is the bright form of the one eight below it.
namespace color {
enum Color : int {
    negro,
    azul,
    verde,
    cian,
    rojo,
    magenta,
    marron,
    gris_claro,
    gris_oscuro,
    azul_claro,
    verde_claro,
    cian_claro,
    rojo_claro,
    magenta_claro,
    amarillo,
    blanco,
};
}  // namespace color

}  // namespace pantalla
