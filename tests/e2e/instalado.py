#!/usr/bin/env python3
"""The program as `cmake --install` lays it out, installed into a temporary DESTDIR and run
from there: the files in their GNU places, the command-line answers without a terminal, and
one whole run in tmux with no COMSPEC, so that the installed program has to find the installed
stand-in beside itself.

    /usr/bin/python3 tests/e2e/instalado.py <cmake> <build directory> <version> [more installed files]
"""

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from casos import XP, confirmacion_xp, creditos, unidad_de  # noqa: E402
from arnes import Caso, Fallo, texto_en, vigilar  # noqa: E402

ARCHIVOS = ["usr/bin/durmar", "usr/bin/durmar-cmd", "usr/share/man/man1/durmar.1.gz",
            "usr/share/man/man1/durmar-cmd.1.gz", "usr/share/doc/durmar/README.md.gz",
            "usr/share/doc/durmar/copyright", "usr/share/doc/durmar/changelog.gz"]


def instalar(cmake, construccion, raiz, mas):
    r = subprocess.run([cmake, "--install", construccion, "--prefix", "/usr"],
                       env={**os.environ, "DESTDIR": str(raiz)}, capture_output=True, text=True)
    if r.returncode != 0:
        raise Fallo(f"cmake --install failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    faltan = [a for a in ARCHIVOS + mas if not (raiz / a).is_file()]
    if faltan:
        raise Fallo(f"not installed: {faltan}")
    for programa in ARCHIVOS[:2]:
        if not os.access(raiz / programa, os.X_OK):
            raise Fallo(f"{programa} is installed but not executable")


def sin_terminal(programa, *args):
    return subprocess.run([str(programa), *args], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=10, env={**os.environ, "TERM": "xterm-256color"})


def linea_de_ordenes(programa, version):
    r = sin_terminal(programa, "--version")
    if (r.returncode, r.stdout, r.stderr) != (0, f"durmar {version}\n".encode(), b""):
        raise Fallo(f"--version: expected status 0 and \"durmar {version}\", got "
                    f"{r.returncode}, {r.stdout!r}, {r.stderr!r}")
    r = sin_terminal(programa, "--help")
    if r.returncode != 0 or not r.stdout.startswith(b"Uso: durmar") or b"\x1b" in r.stdout:
        raise Fallo(f"--help: expected the usage text and status 0, got {r.returncode}, "
                    f"{r.stdout[:80]!r}")
    r = sin_terminal(programa, "--apagar-ya")
    if r.returncode != 2 or r.stdout or r.stderr.count(b"\n") != 2 or b"--apagar-ya" not in r.stderr:
        raise Fallo("an unknown argument: expected one error line and the usage on stderr, "
                    f"status 2, got {r.returncode}, {r.stdout!r}, {r.stderr!r}")


def una_ejecucion(base, programa, sustituto):
    c = Caso("instalado", base, str(programa), str(sustituto))
    try:
        u = unidad_de(c, XP)
        ej = c.ejecutar(u, interprete=False)
        confirmacion_xp(ej, 90)
        ej.escribir("2")
        creditos(ej)
    finally:
        c.cerrar()

    # Only a stand-in that received the schedule has something to cancel.
    def anular():
        return subprocess.run([str(sustituto), "/c", "shutdown -a"], capture_output=True,
                              timeout=10, env={**os.environ, "DURMAR_DRIVE_C": str(u.raiz)})

    if anular().returncode != 0:
        raise Fallo("the installed program's schedule did not reach the installed stand-in: "
                    "nothing was pending afterwards")
    if anular().returncode != 1116 % 256:
        raise Fallo("the installed stand-in should find nothing left to cancel")


def main():
    cmake, construccion, version = sys.argv[1:4]
    mas = sys.argv[4:]
    base = Path(tempfile.mkdtemp(prefix="e2e-instalado-", dir=construccion))
    vigilar(base)
    try:
        raiz = base / "raiz"
        instalar(cmake, construccion, raiz, mas)
        programa = raiz / "usr/bin/durmar"
        linea_de_ordenes(programa, version)
        una_ejecucion(base, programa, raiz / "usr/bin/durmar-cmd")
        print("ok   installed into DESTDIR: files, --version/--help/errors, one run with the "
              "installed stand-in")
        return 0
    except (Fallo, subprocess.SubprocessError) as e:
        print(f"FALLO instalado: {e}")
        if getattr(e, "pantalla", None) is not None:
            print(e.pantalla)
        return 1
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
