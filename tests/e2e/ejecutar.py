#!/usr/bin/env python3
"""End-to-end suite: the real program in real terminals (tmux), as a user meets it.

    python3 tests/e2e/ejecutar.py <durmar> <durmar-cmd> [--caso NAME]... [-k PART_OF_NAME] [-j WORKERS]
    python3 tests/e2e/ejecutar.py --list

The cases are the functions marked @caso in every casos*.py beside this file. Every case runs
in its own tmux server with its own drive C:; cases run in parallel. Exits 0 when all pass; for
each failure prints the case, what was expected and the captured screen. CTest runs each case
as a test of its own (`e2e.<name>`, label e2e), with the names --list prints when configured.
"""

import argparse
import importlib
import os
import re
import shutil
import signal
import sys
import tempfile
import threading
import time
import traceback
from concurrent.futures import ThreadPoolExecutor, as_completed
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
AQUI = Path(__file__).resolve().parent
sys.path.insert(0, str(AQUI))

from arnes import Caso, Fallo, cerrar_todas, vigilar  # noqa: E402

salida = threading.Lock()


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
    return CASOS


def correr(funcion, base, programa, sustituto):
    inicio = time.monotonic()
    try:
        c = Caso(funcion.__name__, base, programa, sustituto)
    except Fallo as f:
        return funcion.__name__, f, 0.0
    try:
        funcion(c)
        return funcion.__name__, None, time.monotonic() - inicio
    except Fallo as f:
        return funcion.__name__, f, time.monotonic() - inicio
    except Exception:
        return funcion.__name__, Fallo("harness error:\n" + traceback.format_exc()), \
            time.monotonic() - inicio
    finally:
        c.cerrar()


def informar(nombre, fallo, duracion):
    with salida:
        if fallo is None:
            print(f"ok     {nombre} ({duracion:.1f} s)", flush=True)
            return
        print(f"FALLO  {nombre} ({duracion:.1f} s)\n  {fallo}", flush=True)
        if fallo.registro:
            print(f"  command lines so far: {[r.crudo for r in fallo.registro]!r}")
        if fallo.pantalla is not None:
            print("  captured screen:")
            print(fallo.pantalla)
        print(flush=True)


def elegidos(casos, nombres, filtro):
    if nombres:
        por_nombre = {f.__name__: f for f in casos}
        desconocidos = [n for n in nombres if n not in por_nombre]
        if desconocidos:
            raise SystemExit("no such case: " + ", ".join(desconocidos))
        return [por_nombre[n] for n in nombres]
    partes = filtro.split(",")
    return [f for f in casos if any(x in f.__name__ for x in partes)]


def main():
    partes = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    partes.add_argument("programa", nargs="?")
    partes.add_argument("sustituto", nargs="?")
    partes.add_argument("--list", action="store_true", help="print the cases' names and end")
    partes.add_argument("--caso", dest="nombres", action="append", default=[],
                        help="run this case (its whole name); may be given more than once")
    partes.add_argument("-k", dest="filtro", default="",
                        help="only the cases whose names contain one of these parts (a,b,...)")
    partes.add_argument("-j", dest="trabajos", type=int, default=12)
    partes.add_argument("--conservar", action="store_true",
                        help="keep the cases' directories for inspection")
    args = partes.parse_args()

    casos = cargar_casos()
    if args.list:
        for f in casos:
            print(f.__name__)
        return 0
    if args.programa is None or args.sustituto is None:
        partes.error("the program and the stand-in are needed to run cases")
    if shutil.which("tmux") is None:
        print("tmux is needed for the end-to-end tests", file=sys.stderr)
        return 2
    programa = os.path.abspath(args.programa)
    sustituto = os.path.abspath(args.sustituto)
    for ruta in (programa, sustituto):
        if not os.access(ruta, os.X_OK):
            print(f"not an executable: {ruta}", file=sys.stderr)
            return 2

    casos = elegidos(casos, args.nombres, args.filtro)
    base = tempfile.mkdtemp(prefix="durmar-e2e-")
    vigilar(base, args.conservar)

    def parar(numero, _marco):
        cerrar_todas()
        if not args.conservar:
            for _ in range(2):  # a case may still be writing into it the first time
                shutil.rmtree(base, ignore_errors=True)
                time.sleep(0.2)
        os._exit(128 + numero)

    signal.signal(signal.SIGTERM, parar)
    signal.signal(signal.SIGINT, parar)
    inicio = time.monotonic()
    fallos = []
    with ThreadPoolExecutor(max_workers=max(1, args.trabajos)) as grupo:
        futuros = [grupo.submit(correr, f, base, programa, sustituto) for f in casos]
        for futuro in as_completed(futuros):
            nombre, fallo, duracion = futuro.result()
            informar(nombre, fallo, duracion)
            if fallo is not None:
                fallos.append(nombre)
    total = time.monotonic() - inicio
    if args.conservar:
        print(f"case directories kept in {base}")
    else:
        shutil.rmtree(base, ignore_errors=True)
    print(f"{len(casos) - len(fallos)} of {len(casos)} cases passed in {total:.1f} s")
    if fallos:
        print("failed: " + ", ".join(fallos))
    return 1 if fallos or not casos else 0


if __name__ == "__main__":
    sys.exit(main())
