"""The Windows build, durmar.exe, run under Wine inside a real terminal (tmux).

Wine with no display draws the Win32 console on the terminal it runs in, so the same screens
a user of the Windows console meets can be read back: the intro, the manual selector on an
empty drive C:, the XP menu after choosing it, a line read, an abandoned action and the
credits, ending with status 48. No command line is run: no tool of Wine's is ever asked to
shut anything down.

    python3 tests/e2e/wine.py build-windows/durmar.exe
"""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path


class Fallo(Exception):
    pass


def tmux(socket, *args):
    return subprocess.run(["tmux", "-L", socket, "-f", "/dev/null", *args],
                          capture_output=True, text=True, check=False).stdout


def pantalla(socket):
    return tmux(socket, "capture-pane", "-p", "-t", "durmar")


def esperar(socket, texto, segundos, ausente=None):
    fin = time.monotonic() + segundos
    while time.monotonic() < fin:
        p = pantalla(socket)
        if texto in p and (ausente is None or ausente not in p):
            return p
        time.sleep(0.2)
    raise Fallo(f"no apareció {texto!r} en {segundos} s; la pantalla:\n{pantalla(socket)}")


def teclas(socket, *ks):
    tmux(socket, "send-keys", "-t", "durmar", *ks)


def main():
    exe = Path(sys.argv[1]).resolve()
    trabajo = Path(tempfile.mkdtemp(prefix="durmar-wine-"))
    socket = f"durmar-wine-{os.getpid()}"
    entorno = dict(os.environ, WINEPREFIX=str(trabajo / "prefijo"), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY="", TERM="xterm-256color")
    try:
        # The prefix is made once, outside the terminal, so its slow first start is not timed.
        subprocess.run(["wineboot", "--init"], env=entorno, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        estado = trabajo / "estado"
        orden = (f"cd {shlex.quote(str(trabajo))}; wine {shlex.quote(str(exe))}; "
                 f"echo $? > {shlex.quote(str(estado))}; sleep 600")
        tmux(socket, "new-session", "-d", "-s", "durmar", "-x", "80", "-y", "25", "-e",
             f"WINEPREFIX={entorno['WINEPREFIX']}", "-e", "WINEDEBUG=-all", "-e", "DISPLAY=",
             "sh", "-c", orden)
        tmux(socket, "set", "-g", "status", "off")

        esperar(socket, "DURMAR Versi", 90)
        selector = esperar(socket, "No se pudo determinar tu versi", 15)
        if "Windows XP/2000/2003 Server" not in selector:
            raise Fallo("el selector no muestra la segunda entrada:\n" + selector)
        teclas(socket, "Down")
        time.sleep(0.5)
        teclas(socket, "Enter")
        esperar(socket, "WINDOWS 2000/XP/2003 Server", 15)
        cnf = Path(entorno["WINEPREFIX"]) / "drive_c" / "durmar.cnf"
        if not cnf.exists() or cnf.read_bytes() != b"2":
            raise Fallo(f"C:\\durmar.cnf no guarda la elección: {cnf.read_bytes() if cnf.exists() else 'no existe'}")

        teclas(socket, "Enter")
        esperar(socket, "Escribe las horas:", 15)
        for numero in ("1", "2", "3"):
            teclas(socket, "-l", numero)
            teclas(socket, "Enter")
            time.sleep(0.3)
        confirmacion = esperar(socket, "Los datos introducidos son: 1 horas 2 minutos 3 segundos", 15)
        if "> Pulsa 4 para cancelar" not in confirmacion:
            raise Fallo("la confirmación está incompleta:\n" + confirmacion)
        teclas(socket, "-l", "4")
        esperar(socket, "Saliendo en", 30)

        fin = time.monotonic() + 20
        while not estado.exists() and time.monotonic() < fin:
            time.sleep(0.2)
        if not estado.exists():
            raise Fallo("durmar.exe no terminó tras los créditos:\n" + pantalla(socket))
        codigo = estado.read_text().strip()
        if codigo != "48":
            raise Fallo(f"estado de salida {codigo}, se esperaba 48")
        print("ok   wine: intro, selector, menú XP, lectura de números, créditos, estado 48")
        return 0
    except (Fallo, subprocess.SubprocessError) as e:
        print(f"FALLO wine: {e}")
        return 1
    finally:
        tmux(socket, "kill-server")
        subprocess.run(["wineserver", "-k"], env=entorno, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(trabajo, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
