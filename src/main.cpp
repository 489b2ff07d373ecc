/*
 * Installs the console that sistema supplies, then hands control to principal.
 */
#include "consola/consola.hpp"
#include "consola/sistema.hpp"
#include "principal.hpp"

int main() {
    consola::instalar(consola::sistema());
    principal();
}
