#!/usr/bin/env python3
"""The real program in a pseudo-terminal under an ISO-8859-15 locale (es_ES@euro, made here
with localedef into the work directory, the machine's own locales left alone), greeted by a
CP850 greeting file that held a C1 escape in UTF-8: "Û" (C3 9B, a CSI to an 8-bit terminal)
followed by "2;6r" (a scrolling region), then a block and a box corner.

    /usr/bin/python3 tests/e2e/juego_latin9.py <durmar> <work directory>

Passes when the menu arrives in the set's own bytes (its greeting and its accents), no byte from
0x80 to 0x9F was ever written, and SIGTERM ends the program with the terminal restored.
Exits 77 (skipped) when localedef cannot make the locale here.
"""

import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import sys
import termios
import time
from pathlib import Path

from locale_propio import hacer_locale

SALUDO = b"\xea2;6r\xdb\xc9\xcd\xbb"  # CP850: Û 2 ; 6 r █ ╔ ═ ╗
ESPERADOS = [
    ("the greeting", b"\xa1Bienvenido, \xdb2;6r#+=+!"),
    ("the menu's accent", b"Anular el Apagado autom\xe1tico"),
]
RESTAURACION = b"\x1b[0m\x1b[?25h\x1b[?7h\x1b[25;1H\r\n\x1b[K"
PLAZO = 40  # seconds for the intro on a loaded machine, as the other end-to-end cases allow



def correr(durmar, trabajo):
    unidad = trabajo / "c"
    (unidad / "windows").mkdir(parents=True)
    (unidad / "durmar.cnf").write_bytes(b"2")
    (unidad / "windows" / "mvxcred.kry").write_bytes(b"")
    (unidad / "windows" / "MVXPER.KEY").write_bytes(SALUDO)
    entorno = {"PATH": "/usr/bin:/bin", "HOME": str(trabajo), "TERM": "xterm",
               "DURMAR_DRIVE_C": str(unidad), "LOCPATH": str(trabajo / "locales"),
               "LC_ALL": "es_ES@euro"}
    pid, maestro = pty.fork()
    if pid == 0:
        os.execve(durmar, ["durmar"], entorno)
    fcntl.ioctl(maestro, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    salida = b""

    def leer(hasta, fin=None):
        nonlocal salida
        while time.monotonic() < hasta and (fin is None or fin not in salida):
            listo, _, _ = select.select([maestro], [], [], 0.1)
            if listo:
                try:
                    trozo = os.read(maestro, 65536)
                except OSError:
                    return
                if not trozo:
                    return
                salida += trozo

    try:
        leer(time.monotonic() + PLAZO, b"OPCIONES LOCALES")
        leer(time.monotonic() + 0.5)  # the rest of the menu's picture
        os.kill(pid, signal.SIGTERM)
        leer(time.monotonic() + 5)
    finally:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        _, estado = os.waitpid(pid, 0)
        os.close(maestro)
    return salida, estado


def main():
    durmar, trabajo = sys.argv[1], Path(sys.argv[2])
    shutil.rmtree(trabajo, ignore_errors=True)
    (trabajo / "locales").mkdir(parents=True)
    if not hacer_locale(trabajo / "locales", "es_ES@euro", "es_ES@euro", "ISO-8859-15"):
        print("skipped: localedef cannot make es_ES@euro here (Debian's package locales)")
        return 77
    salida, estado = correr(durmar, trabajo)
    (trabajo / "salida.bin").write_bytes(salida)
    fallos = []
    if b"OPCIONES LOCALES" not in salida:
        fallos.append("the menu never came")
    for que, bytes_ in ESPERADOS:
        if bytes_ not in salida:
            fallos.append(f"{que} is not written as {bytes_!r}")
    c1 = [i for i, b in enumerate(salida) if 0x80 <= b <= 0x9F]
    if c1:
        fallos.append(f"{len(c1)} C1 bytes written, the first {salida[c1[0]]:#x} at {c1[0]}")
    if not (os.WIFSIGNALED(estado) and os.WTERMSIG(estado) == signal.SIGTERM):
        fallos.append(f"not ended by SIGTERM (wait status {estado})")
    if not salida.endswith(RESTAURACION):
        fallos.append(f"the output does not end with the restore: ...{salida[-60:]!r}")
    for f in fallos:
        print("FAIL:", f)
    print(f"(what the terminal received is in {trabajo / 'salida.bin'})")
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
