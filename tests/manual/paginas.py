#!/usr/bin/env python3
"""A manual page as man renders it for a terminal (preconv, then nroff with the man macros),
under the C locale on the ASCII device and under UTF-8 on the UTF-8 device, with every troff
warning turned on: any warning fails, since what troff warns of there (a character it has no
glyph for) is dropped from what the reader sees.

    python3 tests/manual/paginas.py <page>

Exits 77 (skipped) when groff's preconv or nroff is not installed (Debian's groff-base).
"""

import shutil
import subprocess
import sys

FORMAS = (("C", "ascii"), ("C.UTF-8", "utf8"))


def renderizar(pagina, local, dispositivo):
    entorno = {"PATH": "/usr/bin:/bin", "LC_ALL": local}
    with open(pagina, "rb") as fuente:
        convertida = subprocess.run(["preconv", "-e", "UTF-8"], stdin=fuente,
                                    capture_output=True, env=entorno, timeout=60)
    hecha = subprocess.run(["nroff", "-ww", "-mandoc", f"-T{dispositivo}"],
                           input=convertida.stdout, capture_output=True, env=entorno, timeout=60)
    avisos = (convertida.stderr + hecha.stderr).decode(errors="replace").strip()
    if convertida.returncode or hecha.returncode:
        avisos += f"\n(preconv ended {convertida.returncode}, nroff {hecha.returncode})"
    if not hecha.stdout.strip():
        avisos += "\n(nothing rendered)"
    return avisos.strip()


def main():
    pagina = sys.argv[1]
    falta = [p for p in ("preconv", "nroff") if shutil.which(p, path="/usr/bin:/bin") is None]
    if falta:
        print(f"skipped: {' and '.join(falta)} not installed (Debian's package groff-base)")
        return 77
    fallos = 0
    for local, dispositivo in FORMAS:
        avisos = renderizar(pagina, local, dispositivo)
        if avisos:
            fallos += 1
            print(f"FAIL: {pagina} under LC_ALL={local}, -T{dispositivo}:\n{avisos}")
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
