#!/usr/bin/env python3
"""Checks that every parameterised test in the given files names its cases by their `nombre`
(prueba::por_nombre, tests/unit/casos.hpp), so that ctest lists and picks each case by name
rather than by the bytes of its parameter.

    scripts/casos_con_nombre.py tests/unit/x_test.cpp...

Prints file:line for each INSTANTIATE_TEST_SUITE_P whose last argument is not
prueba::por_nombre; exit status 1 when there is one.
"""

import re
import sys


def fin_de_argumentos(texto, i):
    """The index just past the parenthesis that closes the one opened before i, skipping
    comments and the parentheses inside string and character literals."""
    nivel, cita = 1, None
    while nivel and i < len(texto):
        c = texto[i]
        if cita:
            if c == "\\":
                i += 1
            elif c == cita:
                cita = None
        elif texto.startswith("//", i):
            i = texto.find("\n", i)
        elif texto.startswith("/*", i):
            i = texto.find("*/", i) + 1
        elif c in "\"'":
            cita = c
        elif c == "(":
            nivel += 1
        elif c == ")":
            nivel -= 1
        i += 1
    return i


def main(archivos):
    malos = 0
    for archivo in archivos:
        with open(archivo, encoding="utf-8") as f:
            texto = f.read()
        for m in re.finditer(r"\bINSTANTIATE_TEST_SUITE_P\s*\(", texto):
            fin = fin_de_argumentos(texto, m.end())
            if not re.search(r"\bprueba::por_nombre\s*$", texto[m.end():fin - 1]):
                fila = texto.count("\n", 0, m.start()) + 1
                print(f"{archivo}:{fila}: name the cases with prueba::por_nombre (casos.hpp)")
                malos += 1
    return 1 if malos else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
