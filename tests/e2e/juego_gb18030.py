#!/usr/bin/env python3
"""The real program in a pseudo-terminal under a GB18030 locale (zh_CN.GB18030, made here with
localedef into the work directory, the machine's own locales left alone), typed at in that set.
GB18030 writes "ñ" as 81 30 8A 39, two of whose bytes are the ASCII digits 0 and 9: one typed
character must be one key, never its bytes as keys of their own.

    python3 tests/e2e/juego_gb18030.py <durmar> <work directory>

Two runs of the XP family, each recorded by registrador.py in place of COMSPEC:
- "ñ" typed as the hours of a scheduled shutdown is no number (the read fails, as letters do),
  so Windows' countdown is asked for 0 seconds, not the 9 hours its digits would make;
- "pcñ" typed as the host of a remote shutdown is no network name: it is refused and no command
  goes out, where its digits made the host pc09.
Exits 77 (skipped) when localedef cannot make the locale here.
"""

import fcntl
import json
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

import ordenes
from locale_propio import hacer_locale

AQUI = Path(__file__).resolve().parent
ENYE = "ñ".encode("gb18030")  # 81 30 8A 39
ARRIBA = b"\x1b[A"
PLAZO = 40  # seconds for the intro on a loaded machine, as the other end-to-end cases allow
FIN = 40    # seconds for the credits to end the run



class Fallo(Exception):
    pass


class Corrida:
    """One run of the program at a pseudo-terminal, ended by SIGKILL whatever ends the test."""

    def __init__(self, durmar, trabajo, nombre):
        self.dir = trabajo / nombre
        unidad = self.dir / "c"
        (unidad / "windows").mkdir(parents=True)
        (unidad / "durmar.cnf").write_bytes(b"2")
        (unidad / "windows" / "mvxcred.kry").write_bytes(b"")
        self.registro = self.dir / "registro.jsonl"
        entorno = {"PATH": "/usr/bin:/bin", "HOME": str(self.dir), "TERM": "xterm",
                   "DURMAR_DRIVE_C": str(unidad), "LOCPATH": str(trabajo / "locales"),
                   "LC_ALL": "zh_CN.GB18030", "COMSPEC": str(AQUI / "registrador.py"),
                   "E2E_REGISTRO": str(self.registro)}
        self.pid, self.maestro = pty.fork()
        if self.pid == 0:
            os.execve(durmar, ["durmar"], entorno)
        fcntl.ioctl(self.maestro, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.salida = b""
        self.visto = 0  # what was waited for so far ends here
        self.estado = None

    def leer(self, hasta, fin=None):
        while time.monotonic() < hasta and (fin is None or self.salida.find(fin, self.visto) < 0):
            listo, _, _ = select.select([self.maestro], [], [], 0.1)
            if not listo:
                continue
            try:
                trozo = os.read(self.maestro, 65536)
            except OSError:
                return
            if not trozo:
                return
            self.salida += trozo

    def esperar(self, texto, plazo=15):
        self.leer(time.monotonic() + plazo, texto)
        donde = self.salida.find(texto, self.visto)
        if donde < 0:
            raise Fallo(f"{texto!r} never came")
        self.visto = donde + len(texto)

    def teclear(self, bytes_):
        os.write(self.maestro, bytes_)

    def terminar(self):
        limite = time.monotonic() + FIN
        while self.estado is None and time.monotonic() < limite:
            self.leer(time.monotonic() + 0.2)
            pid, estado = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.estado = estado
        if self.estado is None:
            raise Fallo(f"the run did not end within {FIN} s")
        if not (os.WIFEXITED(self.estado) and os.WEXITSTATUS(self.estado) == 48):
            raise Fallo(f"the run did not end in the credits (wait status {self.estado})")

    def cerrar(self):
        (self.dir / "salida.bin").write_bytes(self.salida)
        if self.estado is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os.waitpid(self.pid, 0)
        os.close(self.maestro)

    def lineas(self):
        if not self.registro.exists():
            return []
        return [bytes.fromhex(json.loads(l)["linea_hex"])
                for l in self.registro.read_text().splitlines()]


def horas(durmar, trabajo):
    c = Corrida(durmar, trabajo, "horas")
    try:
        c.esperar(b"OPCIONES LOCALES", PLAZO)
        c.teclear(b"\r")
        c.esperar(b"Escribe las horas:")
        c.teclear(ENYE + b"\r0\r0\r")  # minutes and seconds, should the hours be read
        c.esperar(b"Pulsa 4 para cancelar")
        c.teclear(b"2")
        c.terminar()
    finally:
        c.cerrar()
    esperada = ordenes.programada_local(ordenes.XP, 0).encode()
    if c.lineas() != [esperada]:
        raise Fallo(f'hours typed as "ñ": expected only {esperada!r} sent, got {c.lineas()}')


def equipo(durmar, trabajo):
    c = Corrida(durmar, trabajo, "equipo")
    try:
        c.esperar(b"OPCIONES LOCALES", PLAZO)
        c.teclear(ARRIBA + b"\r")
        c.esperar(b">Programar el Ordenador Remoto")
        c.teclear(b"\r")
        c.esperar(b"nombre de Red del ordenador remoto")
        c.teclear(b"pc" + ENYE + b"\r")
        for rotulo, valor in ((b"las horas", b"0"), (b"los minutos", b"0"),
                              (b"los segundos", b"5")):
            c.esperar(b"Escribe " + rotulo + b":")
            c.teclear(valor + b"\r")
        c.esperar(b"Pulsa 4 para cancelar")
        if b"Nombre no v" not in c.salida:
            raise Fallo('the host "pcñ" was not refused on the confirmation screen')
        c.teclear(b"24")  # 2 is taken only for a host that passed the check; 4 cancels
        c.terminar()
    finally:
        c.cerrar()
    if c.lineas():
        raise Fallo(f'host typed as "pcñ": expected no command, got {c.lineas()}')
    if b"pc09" in c.salida:
        raise Fallo('the host "pcñ" was shown as pc09')


def main():
    durmar, trabajo = sys.argv[1], Path(sys.argv[2])
    shutil.rmtree(trabajo, ignore_errors=True)
    (trabajo / "locales").mkdir(parents=True)
    if not hacer_locale(trabajo / "locales", "zh_CN.GB18030", "zh_CN", "GB18030", plazo=120):
        print("skipped: localedef cannot make zh_CN.GB18030 here (Debian's package locales)")
        return 77
    fallos = []
    for prueba in (horas, equipo):
        try:
            prueba(durmar, trabajo)
        except Fallo as f:
            fallos.append(f"{prueba.__name__}: {f}")
    for f in fallos:
        print("FAIL:", f)
    print(f"(what the terminal received is in {trabajo}/*/salida.bin)")
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
