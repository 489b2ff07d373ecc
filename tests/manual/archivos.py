#!/usr/bin/env python3
"""Every file of drive C: that the program opens by its fixed path is named in durmar.1's
ARCHIVOS section, so that the page cannot fall behind when a marker or a file is added.

    /usr/bin/python3 tests/manual/archivos.py <durmar.1.in> <the program's source directory>

The paths are the string literals "c:/…" of the program's sources; the page writes them as
Windows does (backslashes, roff's \\e), and Windows' names do not care about letter case.
"""

import re
import sys
from pathlib import Path


def rutas_del_programa(fuentes):
    rutas = set()
    for fuente in fuentes.rglob("*.cpp"):
        rutas.update(re.findall(r'"(c:/[^"]+)"', fuente.read_text(), re.I))
    return {r.replace("/", "\\").lower() for r in rutas}


def archivos_de_la_pagina(pagina):
    seccion = pagina.split(".SH ARCHIVOS", 1)[1].split("\n.SH ", 1)[0]
    return seccion.replace("\\e", "\\").replace("\\&", "").replace('"', "").lower()


def main():
    pagina, fuentes = Path(sys.argv[1]).read_text(), Path(sys.argv[2])
    rutas = rutas_del_programa(fuentes)
    if not rutas:
        print(f"no fixed path found under {fuentes}")
        return 1
    seccion = archivos_de_la_pagina(pagina)
    faltan = sorted(r for r in rutas if r not in seccion)
    for ruta in faltan:
        print(f"durmar.1 does not name {ruta}")
    print(f"{len(rutas) - len(faltan)} of {len(rutas)} fixed paths named")
    return 1 if faltan else 0


if __name__ == "__main__":
    sys.exit(main())
