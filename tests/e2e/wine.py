"""The Windows build, durmar.exe, run under Wine inside a real terminal (tmux).

Wine with no display draws the Win32 console on the terminal it runs in, so the same screens
a user of the Windows console meets can be read back: the intro, the manual selector on an
empty drive C:, the XP menu after choosing it, a line read, an abandoned action and the
credits, ending with status 48. No command line is run: no tool of Wine's is ever asked to
shut anything down.

Then the same drive C: as a standard user of Windows 7 and later has it: its root and its
windows folder cannot be written. The choice and the credits marker go to the user's own
%LOCALAPPDATA%\\Durmar, with no save failure screen, and the next run reads both back from
there (straight to the XP menu; credits typed at once); where that folder cannot be made
either, the save failure screen names C:/durmar.cnf.

Wine keeps no Windows access rights of its own: what refuses the writes is the Unix mode of
those folders. The user that runs Wine may not bypass it, so when this runs as root, Wine runs
with every capability dropped (setpriv), as a root that honours file modes.

With --windows winxp (or win2k), the prefix is a 32-bit one set to that Windows, for the
32-bit build: the same runs, as that system's user meets them.

    python3 tests/e2e/wine.py build-windows/durmar.exe
    python3 tests/e2e/wine.py build-windows32/durmar.exe --windows winxp
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parent))

import prefijo_wine  # noqa: E402


class Fallo(Exception):
    pass


# A first run types its two credit lines with a pause of 100 ms a letter (83 letters with the
# build's author and address); a later run at once.
CREDITOS_LENTOS = 8.0
CREDITOS_RAPIDOS_MAX = 5.0


def tmux(socket, *args):
    return subprocess.run(["tmux", "-L", socket, "-f", "/dev/null", *args],
                          capture_output=True, text=True, check=False).stdout


# Without the capabilities that let root write anywhere, where the run is root's.
SIN_PRIVILEGIOS = (["setpriv", "--inh-caps=-all", "--bounding-set=-all"]
                   if os.geteuid() == 0 else [])


class Wine:
    def __init__(self, exe, trabajo, sistema=None):
        self.exe = exe
        self.trabajo = trabajo
        self.sistema = sistema
        self.prefijo = trabajo / "prefijo"
        self.c = self.prefijo / "drive_c"
        self.socket = f"durmar-wine-{os.getpid()}"
        self.entorno = dict(os.environ, WINEPREFIX=str(self.prefijo), WINEDEBUG="-all",
                            WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY="",
                            TERM="xterm-256color", **prefijo_wine.variables(sistema))
        self.envoltura = []
        self.estado = trabajo / "estado"
        self.errores = trabajo / "errores-de-wine"

    def preparar(self):
        # The prefix is made once, outside the terminal, so its slow first start is not timed.
        prefijo_wine.preparar(self.entorno, self.sistema)
        self.parar_wine()

    def parar_wine(self):
        """Ends Wine's server, and waits until it has gone."""
        for opcion in ("-k", "-w"):
            subprocess.run(["wineserver", opcion], env=self.entorno, check=False, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def arrancar(self):
        """durmar.exe in a fresh 80x25 pane; the exit status lands in `estado`."""
        tmux(self.socket, "kill-server")
        self.parar_wine()  # each run with a server of its own, started with its rights
        self.estado.unlink(missing_ok=True)
        wine = " ".join(shlex.quote(x) for x in [*self.envoltura, "wine", str(self.exe)])
        orden = (f"cd {shlex.quote(str(self.trabajo))}; "
                 f"{wine} 2>>{shlex.quote(str(self.errores))}; "
                 f"echo $? > {shlex.quote(str(self.estado))}; sleep 600")
        tmux(self.socket, "new-session", "-d", "-s", "durmar", "-x", "80", "-y", "25", "-e",
             f"WINEPREFIX={self.prefijo}", "-e", "WINEDEBUG=-all", "-e", "DISPLAY=",
             "sh", "-c", orden)
        tmux(self.socket, "set", "-g", "status", "off")

    def pantalla(self):
        return tmux(self.socket, "capture-pane", "-p", "-t", "durmar")

    def esperar(self, texto, segundos, ausente=None):
        fin = time.monotonic() + segundos
        while time.monotonic() < fin:
            p = self.pantalla()
            if texto in p and (ausente is None or ausente not in p):
                return p
            time.sleep(0.2)
        raise Fallo(f"no apareció {texto!r} en {segundos} s; la pantalla:\n{self.pantalla()}")

    def teclas(self, *ks):
        tmux(self.socket, "send-keys", "-t", "durmar", *ks)

    def elegir_xp(self, cnf):
        """On the manual selector: the XP family, with no save failure, and saved in `cnf`."""
        # The title comes before the entries: on a loaded machine the screen may be read
        # between the two.
        self.esperar("No se pudo determinar tu versi", 90)
        self.esperar("Windows XP/2000/2003 Server", 15)
        self.teclas("Down")
        time.sleep(0.5)
        self.teclas("Enter")
        menu = self.esperar("WINDOWS 2000/XP/2003 Server", 15)
        if "Fallo al guardar" in menu:
            raise Fallo("pantalla de fallo al guardar:\n" + menu)
        if not cnf.exists() or cnf.read_bytes() != b"2":
            raise Fallo(f"{cnf} no guarda la elección: "
                        f"{cnf.read_bytes() if cnf.exists() else 'no existe'}")

    def abandonar_y_creditos(self):
        """From the XP menu: the first action, three numbers, '4'; the credits' seconds."""
        self.teclas("Enter")
        self.esperar("Escribe las horas:", 15)
        for numero in ("1", "2", "3"):
            self.teclas("-l", numero)
            self.teclas("Enter")
            time.sleep(0.3)
        confirmacion = self.esperar(
            "Los datos introducidos son: 1 horas 2 minutos 3 segundos", 15)
        if "> Pulsa 4 para cancelar" not in confirmacion:
            raise Fallo("la confirmación está incompleta:\n" + confirmacion)
        self.teclas("-l", "4")
        inicio = time.monotonic()
        self.esperar("Saliendo en", 30)
        return time.monotonic() - inicio

    def estado_de_salida(self):
        fin = time.monotonic() + 20
        while not self.estado.exists() and time.monotonic() < fin:
            time.sleep(0.2)
        if not self.estado.exists():
            raise Fallo("durmar.exe no terminó tras los créditos:\n" + self.pantalla())
        codigo = self.estado.read_text().strip()
        if codigo != "48":
            raise Fallo(f"estado de salida {codigo}, se esperaba 48")

    def carpeta_propia(self):
        """The running user's %LOCALAPPDATA%\\Durmar, as Wine lays it out (as Vista does, even
        when set to XP, whose own is "Local Settings\\Application Data")."""
        locales = [*self.c.glob("users/*/AppData/Local"),
                   *self.c.glob("users/*/Local Settings/Application Data")]
        usuario = [p for p in locales if p.parent.parent.name != "Public"]
        if len(usuario) != 1:
            raise Fallo(f"no se halla la carpeta local del usuario: {locales}")
        return usuario[0] / "Durmar"

    def sin_escritura(self, *carpetas):
        for carpeta in carpetas:
            carpeta.chmod(0o555)
            prueba = carpeta / "durmar-prueba-de-escritura"
            hecho = subprocess.run([*SIN_PRIVILEGIOS, "touch", str(prueba)],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if hecho.returncode == 0:
                prueba.unlink()
                raise Fallo(f"{carpeta} sigue admitiendo archivos nuevos del usuario")

    def devolver_escritura(self):
        for carpeta in (self.c, self.c / "windows", *self.c.glob("users/*/AppData/Local"),
                        *self.c.glob("users/*/Local Settings/Application Data")):
            if carpeta.exists():
                carpeta.chmod(0o755)

    def cerrar(self):
        tmux(self.socket, "kill-server")
        self.parar_wine()


def con_permisos(w):
    """The drive C: an elevated administrator has: the choice lands at C:\\durmar.cnf."""
    w.arrancar()
    w.esperar("DURMAR Versi", 90)
    w.elegir_xp(w.c / "durmar.cnf")
    w.abandonar_y_creditos()
    w.estado_de_salida()
    print("ok   wine: intro, selector, menú XP, lectura de números, créditos, estado 48")


def usuario_estandar(w):
    """C:\\ and C:\\Windows closed to the user: the choice and the marker in their folder."""
    (w.c / "durmar.cnf").unlink()
    (w.c / "windows" / "mvxcred.kry").unlink()
    w.sin_escritura(w.c, w.c / "windows")
    w.envoltura = SIN_PRIVILEGIOS
    propia = w.carpeta_propia()

    w.arrancar()
    w.elegir_xp(propia / "durmar.cnf")
    lentos = w.abandonar_y_creditos()
    w.estado_de_salida()
    if not (propia / "mvxcred.kry").exists():
        raise Fallo("la marca de los créditos no quedó en la carpeta del usuario")
    if lentos < CREDITOS_LENTOS:
        raise Fallo(f"la primera vez los créditos duraron {lentos:.1f} s")
    if (w.c / "durmar.cnf").exists() or (w.c / "windows" / "mvxcred.kry").exists():
        raise Fallo("se escribió en C:\\ o C:\\Windows, que el usuario no puede escribir")

    # The next run: no selector (the menu comes with no key), credits at once.
    w.arrancar()
    w.esperar("WINDOWS 2000/XP/2003 Server", 90)
    rapidos = w.abandonar_y_creditos()
    w.estado_de_salida()
    if rapidos > CREDITOS_RAPIDOS_MAX:
        raise Fallo(f"los créditos se escribieron despacio ({rapidos:.1f} s): la marca no "
                    f"se leyó de la carpeta del usuario")
    print(f"ok   wine: usuario estándar, elección y marca en {propia.name} y leídas en la "
          f"siguiente ejecución (créditos {lentos:.1f} s y luego {rapidos:.1f} s)")

    # Neither place can be written: the save failure screen, then the chosen family's menu.
    shutil.rmtree(propia)
    w.sin_escritura(propia.parent)
    w.arrancar()
    w.esperar("No se pudo determinar tu versi", 90)
    w.teclas("Enter")
    fallo = w.esperar("Fallo al guardar la configuración en C:/durmar.cnf", 15)
    if "Verifica que tengas acceso" not in fallo:
        raise Fallo("la pantalla de fallo está incompleta:\n" + fallo)
    w.teclas("Enter")
    w.esperar("WINDOWS VISTA", 15, ausente="Fallo al guardar")
    print("ok   wine: sin carpeta propia que escribir, la pantalla de fallo al guardar")


def main():
    partes = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    partes.add_argument("exe")
    partes.add_argument("--windows", choices=sorted(prefijo_wine.SISTEMAS))
    args = partes.parse_args()
    exe = Path(args.exe).resolve()
    trabajo = Path(tempfile.mkdtemp(prefix="durmar-wine-"))
    w = Wine(exe, trabajo, args.windows)
    try:
        w.preparar()
        if args.windows:
            print(f"ok   wine: a 32-bit prefix that `ver` says is {args.windows}")
        con_permisos(w)
        usuario_estandar(w)
        return 0
    except (Fallo, prefijo_wine.PrefijoFallido, subprocess.SubprocessError, OSError) as e:
        print(f"FALLO wine: {e}")
        dicho = w.errores.read_text(errors="replace") if w.errores.exists() else ""
        if dicho.strip():
            print("lo que Wine dijo:\n" + dicho[-3000:])
        return 1
    finally:
        w.cerrar()
        w.devolver_escritura()
        shutil.rmtree(trabajo, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
