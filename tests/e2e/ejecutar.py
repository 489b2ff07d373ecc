#!/usr/bin/env python3
"""End-to-end suite: the real program in real terminals (tmux), as a user meets it.

    /usr/bin/python3 tests/e2e/ejecutar.py <durmar> <durmar-cmd> <folder> [--caso NAME]... [-k PART,...]
                                  [-j WORKERS]
    /usr/bin/python3 tests/e2e/ejecutar.py --listar

The cases are the functions marked @caso in every casos*.py beside this file. Every case runs
in its own tmux server with its own drive C:, in its own folder under <folder>; cases run in
parallel. For each failure it prints the case, what was expected and the captured screen (see
corredor.py for the command line and the exit status). CTest runs each case as a test of its
own (`e2e.<name>`, label e2e), with the names --listar prints when configured.
"""

import importlib
import os
import re
import shutil
import signal
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
AQUI = Path(__file__).resolve().parent
sys.path.insert(0, str(AQUI))

import corredor  # noqa: E402
from arnes import Caso, Fallo, cerrar_todas, vigilar  # noqa: E402


def cargar_casos():
    """Every case of every casos*.py here, casos.py first; names must be unique, and plain
    enough to be a CTest name."""
    for ruta in sorted(AQUI.glob("casos*.py")):
        importlib.import_module(ruta.stem)
    from casos import CASOS
    vistos = set()
    for f in CASOS:
        if not re.fullmatch(r"[a-z0-9_]+", f.__name__):
            raise SystemExit(f"case name not made of a-z, 0-9 and _: {f.__name__}")
        if f.__name__ in vistos:
            raise SystemExit(f"two cases named {f.__name__}")
        vistos.add(f.__name__)
    return {f.__name__: f for f in CASOS}


def main():
    casos = cargar_casos()
    args = corredor.argumentos(__doc__.splitlines()[0], ["durmar", "durmar_cmd"], list(casos),
                               trabajos=12)
    if shutil.which("tmux") is None:
        print("tmux is needed for the end-to-end tests", file=sys.stderr)
        return 2
    programa, sustituto = args.programas
    base = args.carpeta
    base.mkdir(parents=True, exist_ok=True)
    for nombre in args.elegidos:
        shutil.rmtree(base / nombre, ignore_errors=True)
    vigilar(base, conservar=True)

    def parar(numero, _marco):
        cerrar_todas()
        os._exit(128 + numero)

    signal.signal(signal.SIGTERM, parar)
    signal.signal(signal.SIGINT, parar)

    def uno(nombre):
        c = Caso(nombre, base, programa, sustituto)
        try:
            casos[nombre](c)
        finally:
            c.cerrar()

    estado = corredor.correr_todos(args.elegidos, uno, Fallo, args.trabajos)
    print(f"the cases' folders are in {base}")
    return estado


if __name__ == "__main__":
    sys.exit(main())
