"""The one command line and the one ending of every Python runner of the suites (the program
end to end, durmar-logind against the mock, the booted machine, the Samba server):

    RUNNER PROGRAM... FOLDER [--caso NAME]... [-k PART,PART...] [-j WORKERS]
    RUNNER --listar

The programs are the runner's own (each names them in its help); FOLDER holds what the cases
leave, one folder a case. With no --caso and no -k every case runs. Each case is reported as
it ends: "ok", "FALLO" with what was expected (and the screen and command lines, where the
failure carries them), or "omitido" with why it cannot run here. The exit status is 0 when no
chosen case failed and one passed, 77 when none could run here (CTest's skip), 1 otherwise,
2 for a wrong command line.
"""

import argparse
import os
import sys
import threading
import time
import traceback
from concurrent.futures import ThreadPoolExecutor, as_completed
from pathlib import Path

OMITIDO = 77  # CTest's SKIP_RETURN_CODE for these runners

_salida = threading.Lock()


class Omitido(Exception):
    """The case cannot run here (not root, a tool missing...): the message says why."""


def argumentos(descripcion, programas, casos, trabajos=None):
    """The command line, read; exits after --listar or with status 2 when it is wrong.
    programas: the names of the programs the runner takes, in order; casos: every case's name;
    trabajos: how many cases may run at once by default, or None where they run one at a time.
    Gives the programs' absolute paths (`programas`), the folder and the chosen cases."""
    partes = argparse.ArgumentParser(description=descripcion,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    partes.add_argument("--listar", action="store_true", help="print the cases' names and end")
    for nombre in programas:
        partes.add_argument(nombre, nargs="?")
    partes.add_argument("carpeta", nargs="?", help="where the cases leave what they wrote")
    partes.add_argument("--caso", dest="nombres", action="append", default=[],
                        help="run this case (its whole name); may be given more than once")
    partes.add_argument("-k", dest="filtro", default="",
                        help="only the cases whose names contain one of these parts (a,b,...)")
    if trabajos is not None:
        partes.add_argument("-j", dest="trabajos", type=int, default=trabajos,
                            help="cases run at once")
    args = partes.parse_args()
    if args.listar:
        print("\n".join(casos))
        sys.exit(0)
    if args.carpeta is None:
        partes.error(f"{', '.join(programas)} and the folder are needed to run cases")
    args.programas = [os.path.abspath(getattr(args, n)) for n in programas]
    for ruta in args.programas:
        if not os.access(ruta, os.X_OK):
            partes.error(f"not an executable: {ruta}")
    args.carpeta = Path(args.carpeta).resolve()
    desconocidos = [n for n in args.nombres if n not in casos]
    if desconocidos:
        partes.error("no such case: " + ", ".join(desconocidos))
    partes_del_nombre = args.filtro.split(",")
    args.elegidos = args.nombres or [c for c in casos if any(x in c for x in partes_del_nombre)]
    args.trabajos = max(1, getattr(args, "trabajos", 1))
    return args


def omitir(motivo):
    """Nothing can run here: says why, and gives the exit status."""
    print(f"omitido: {motivo}", flush=True)
    return OMITIDO


def correr_todos(nombres, uno, fallos=(), trabajos=1):
    """Runs uno(nombre) for each case, trabajos at once, and reports each as it ends. A case
    passes when uno returns; Omitido skips it; an exception of the types in fallos is its
    failure, told by its message; any other is an error of the runner, told with its
    traceback. Gives the exit status."""
    inicio = time.monotonic()
    contados = {"ok": [], "FALLO": [], "omitido": []}

    def correr(nombre):
        empieza = time.monotonic()
        try:
            uno(nombre)
            return nombre, "ok", None, time.monotonic() - empieza
        except Omitido as o:
            return nombre, "omitido", o, time.monotonic() - empieza
        except fallos as f:
            return nombre, "FALLO", f, time.monotonic() - empieza
        except Exception:
            error = RuntimeError("error in the runner:\n" + traceback.format_exc())
            return nombre, "FALLO", error, time.monotonic() - empieza

    with ThreadPoolExecutor(max_workers=trabajos) as grupo:
        for futuro in as_completed([grupo.submit(correr, n) for n in nombres]):
            nombre, veredicto, motivo, segundos = futuro.result()
            contados[veredicto].append(nombre)
            _informar(nombre, veredicto, motivo, segundos)
    if len(nombres) > 1:
        print(f"{len(contados['ok'])} of {len(nombres)} cases passed, "
              f"{len(contados['omitido'])} skipped, in {time.monotonic() - inicio:.1f} s")
        if contados["FALLO"]:
            print("failed: " + ", ".join(contados["FALLO"]))
    if contados["FALLO"] or not nombres:
        return 1
    return 0 if contados["ok"] else OMITIDO


def _informar(nombre, veredicto, motivo, segundos):
    with _salida:
        print(f"{veredicto:<7} {nombre} ({segundos:.1f} s)", flush=True)
        if motivo is None:
            return
        print(f"  {motivo}")
        registro = getattr(motivo, "registro", None)
        if registro:
            print(f"  command lines so far: {[r.crudo for r in registro]!r}")
        pantalla = getattr(motivo, "pantalla", None)
        if pantalla is not None:
            print("  captured screen:")
            print(pantalla)
        print(flush=True)
