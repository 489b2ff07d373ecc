#!/usr/bin/env python3
"""The manual page's EJEMPLO, run as a reader would copy it: its lines taken from the page,
read by a shell in a pseudo-terminal with the built program first on PATH.

    /usr/bin/python3 tests/manual/ejemplo.py <durmar.1.in> <directory of durmar> <work directory>

The page's /tmp/c becomes a directory of its own under the work directory, so that runs at the
same time never meet. Passes when the program greets Ana, the name the example writes.
"""

import os
import pty
import re
import select
import shutil
import signal
import sys
import time
from pathlib import Path


def lineas_del_ejemplo(pagina):
    """The lines between .EX and .EE of the EJEMPLO section, with roff's escapes undone."""
    seccion = pagina.split(".SH EJEMPLO", 1)[1].split("\n.SH ", 1)[0]
    cuerpo = re.search(r"^\.EX\n(.*?)^\.EE$", seccion, re.S | re.M)
    if cuerpo is None:
        raise SystemExit("the manual page has no .EX block under EJEMPLO")
    texto = cuerpo.group(1).replace("\\-", "-").replace("\\e", "\\").replace("\\&", "")
    return [linea for linea in texto.splitlines() if linea and not linea.startswith(".")]


def correr(lineas, programa, trabajo):
    """Runs the lines in sh on a new pseudo-terminal; what reached the terminal until Ana was
    greeted, or until half a minute passed."""
    guion = "\n".join(lineas) + "\n"
    entorno = {"PATH": f"{programa}:/usr/bin:/bin", "HOME": str(trabajo), "TERM": "xterm-256color",
               "LANG": "C.UTF-8"}
    pid, maestro = pty.fork()
    if pid == 0:
        os.execve("/bin/sh", ["sh", "-c", guion], entorno)
    salida = b""
    elegida = False
    limite = time.monotonic() + 30
    try:
        while time.monotonic() < limite and b"Ana" not in salida:
            listo, _, _ = select.select([maestro], [], [], 0.1)
            if listo:
                try:
                    salida += os.read(maestro, 65536)
                except OSError:
                    break
            # On a drive C: of its own, the program asks for the Windows family first, as it
            # does for the reader: the one offered is taken.
            if not elegida and "manualmente".encode() in salida:
                os.write(maestro, b"\r")
                elegida = True
    finally:
        try:
            os.killpg(pid, signal.SIGTERM)  # the shell leads a session of its own
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
        os.close(maestro)
    return salida.decode("utf-8", "replace")


def main():
    pagina, programa, trabajo = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    shutil.rmtree(trabajo, ignore_errors=True)
    trabajo.mkdir(parents=True)
    lineas = [l.replace("/tmp/c", str(trabajo / "c")) for l in lineas_del_ejemplo(pagina.read_text())]
    print("\n".join(lineas))
    salida = correr(lineas, programa.resolve(), trabajo)
    if "Ana" not in salida:
        print("the example did not greet Ana; the terminal got:\n" + salida[-2000:])
        return 1
    print("Ana was greeted")
    return 0


if __name__ == "__main__":
    sys.exit(main())
