"""durmar.exe under Wine as a Windows user meets it, down to the tools it starts.

Each family gets a private WINEPREFIX with our shutdown.exe and logoff.exe in its system32
(WINEDLLOVERRIDES="shutdown.exe=n" makes Wine start ours rather than its builtin, which only
prints its arguments). Every line then goes from durmar.exe through _wsystem to Wine's own
cmd.exe and on to our tool, which writes down the arguments as it received them (its own
GetCommandLineW and argv) in the file named by DURMAR_REGISTRO, and answers with Windows'
exit codes. Nothing in durmar.exe knows it is being tested. The runs of one family follow one
another on the same prefix, so that what one schedules a later one can cancel. Before them,
durmar.exe answers its command line with no console at all.

With --windows winxp (or win2k), the 32-bit build's runs: one 32-bit prefix set to that
Windows, the XP family's alone, as the PCs it was made for meet it.

    python3 tests/e2e/wine_ordenes.py <durmar.exe> <directory with shutdown.exe and logoff.exe>
    python3 tests/e2e/wine_ordenes.py <durmar.exe> <tools> --windows winxp
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parent))

import ordenes  # noqa: E402
import prefijo_wine  # noqa: E402
from ordenes import VISTA, XP, argumentos  # noqa: E402

ARRANQUE_MAX = 120  # the first start of durmar.exe in a fresh prefix, on a loaded machine
PASO_MAX = 30


class Fallo(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# What each family sends, and what the tool must receive

CNF = {XP: "2", VISTA: "1"}
ANULADO = {XP: "Ya no se durmará!", VISTA: "Ya no se durmara!"}


# ---------------------------------------------------------------------------------------------
# The prefix and one run in tmux

@dataclass
class Llamada:
    linea: str       # GetCommandLineW
    argv: list       # argv as the tool's C runtime split it
    codigo: int      # the exit code the tool returned


@dataclass
class Prefijo:
    familia: str
    raiz: Path
    exe: Path
    herramientas: Path
    sistema: str = None  # the Windows a 32-bit prefix is set to; None for Wine's 64-bit default
    registro: Path = field(init=False)
    vistas: int = 0  # calls already looked at

    def __post_init__(self):
        self.registro = self.raiz / "drive_c" / "registro.txt"

    def entorno(self):
        return {"WINEPREFIX": str(self.raiz), "WINEDEBUG": "-all", "DISPLAY": "",
                "WINEDLLOVERRIDES": "shutdown.exe=n;mscoree,mshtml=",
                "DURMAR_REGISTRO": "C:\\registro.txt", **prefijo_wine.variables(self.sistema)}

    def preparar(self):
        prefijo_wine.preparar({**os.environ, **self.entorno()}, self.sistema)
        c = self.raiz / "drive_c"
        system32 = c / "windows" / "system32"
        for herramienta in ("shutdown.exe", "logoff.exe"):
            shutil.copy(self.herramientas / herramienta, system32 / herramienta)
        (c / "durmar").mkdir()
        shutil.copy(self.exe, c / "durmar" / "durmar.exe")
        (c / "durmar.cnf").write_text(CNF[self.familia])
        (c / "windows" / "mvxcred.kry").write_bytes(b"")

    def llamadas_nuevas(self):
        """The calls of the tools since the previous look."""
        if not self.registro.exists():
            return []
        filas = self.registro.read_bytes().decode("utf-8").splitlines()
        nuevas = []
        for fila in filas[self.vistas:]:
            campos = fila.split("\t")
            textos = [bytes.fromhex(x).decode("utf-8") for x in campos[1:]]
            nuevas.append(Llamada(textos[0], textos[1:], int(campos[0])))
        self.vistas = len(filas)
        return nuevas

    def cerrar(self):
        subprocess.run(["wineserver", "-k"], env={**os.environ, **self.entorno()}, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Ejecucion:
    """durmar.exe started in a fresh 80x25 tmux pane, from its folder on drive C:."""

    def __init__(self, prefijo, nombre):
        self.prefijo = prefijo
        self.nombre = nombre
        self.socket = f"durmar-wine-{os.getpid()}-{prefijo.familia}"
        self.fin = prefijo.raiz / f"fin-{nombre}"
        carpeta = prefijo.raiz / "drive_c" / "durmar"
        variables = " ".join(shlex.quote(f"{k}={v}") for k, v in prefijo.entorno().items())
        orden = (f"cd {shlex.quote(str(carpeta))} && env {variables} wine durmar.exe; "
                 f"echo $? > {shlex.quote(str(self.fin))}; sleep 600")
        self.tmux("kill-server")
        self.tmux("new-session", "-d", "-s", "durmar", "-x", "80", "-y", "25", "sh", "-c", orden)
        self.tmux("set", "-g", "status", "off")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              capture_output=True, text=True, check=False).stdout

    def pantalla(self):
        return self.tmux("capture-pane", "-p", "-t", "durmar")

    def esperar(self, texto, segundos=PASO_MAX):
        limite = time.monotonic() + segundos
        while time.monotonic() < limite:
            p = self.pantalla()
            if texto in p:
                return p
            time.sleep(0.2)
        raise Fallo(f"{self.nombre}: {texto!r} did not appear within {segundos} s; the screen:\n"
                    + self.pantalla())

    def teclas(self, *ks):
        for k in ks:
            self.tmux("send-keys", "-t", "durmar", k)
            time.sleep(0.3)

    def escribir(self, texto):
        self.tmux("send-keys", "-t", "durmar", "-l", texto)
        time.sleep(0.3)

    def linea(self, texto):
        self.escribir(texto)
        self.teclas("Enter")

    def menu(self):
        self.esperar("******OPCIONES LOCALES*******", ARRANQUE_MAX)

    def tiempo(self, h, m, s):
        for rotulo, valor in (("Escribe las horas:", h), ("Escribe los minutos:", m),
                              ("Escribe los segundos:", s)):
            self.esperar(rotulo)
            self.linea(str(valor))

    def creditos(self):
        """The run ends in the credits with status 48."""
        self.esperar("Saliendo en", 60)
        limite = time.monotonic() + 30
        while not self.fin.exists() and time.monotonic() < limite:
            time.sleep(0.2)
        if not self.fin.exists():
            raise Fallo(f"{self.nombre}: durmar.exe did not end after the credits:\n"
                        + self.pantalla())
        codigo = self.fin.read_text().strip()
        if codigo != "48":
            raise Fallo(f"{self.nombre}: exit status {codigo}, expected 48")
        self.tmux("kill-server")


# ---------------------------------------------------------------------------------------------
# The runs: each drives one menu entry and says what the tools must have received

def programar(ej, t, tecla):
    ej.menu()
    ej.teclas("Enter")
    ej.tiempo(0, 0, t)
    ej.esperar("> Pulsa 4 para cancelar")
    ej.escribir(tecla)


def anular(ej):
    ej.menu()
    ej.teclas("Down", "Enter")


def remoto(ej, entrada, host):
    ej.menu()
    ej.teclas("Up", "Enter")
    ej.esperar(">Programar el Ordenador Remoto para que se apague")
    ej.teclas(*entrada, "Enter")
    ej.esperar("nombre de Red del ordenador remoto")
    ej.linea(host)


# Long enough for the later runs that cancel them to find them still pending, and within the
# Vista family's limit for the Windows countdown.
LARGO = 600


def caso_programada(ej, familia):
    """The Windows countdown: the local timed line."""
    programar(ej, LARGO, "2")
    return [(argumentos(ordenes.programada_local(familia, LARGO)), 0)], None


def caso_programada_otra_vez(ej, familia):
    """A second schedule while the first is pending: Windows' 1190 reaches the program whole,
    and the refusal stays on screen with its code."""
    programar(ej, LARGO, "2")
    return [(argumentos(ordenes.programada_local(familia, LARGO)), 1190)], ej.esperar(
        "No se pudo programar el apagado (código 1190)")


def caso_anular(ej, familia):
    """The cancel entry in a later run cancels what an earlier one scheduled."""
    anular(ej)
    return [(argumentos(ordenes.anular_local(familia)), 0)], ej.esperar(ANULADO[familia])


def caso_anular_sin_nada(ej, familia):
    """Nothing pending: Windows' full 1116 (not 92) still shows the closing message."""
    anular(ej)
    return [(argumentos(ordenes.anular_local(familia)), 1116)], ej.esperar(ANULADO[familia])


def caso_anular_fallido(ej, familia):
    """The pending shutdown cannot be written back: the error line with the tool's code, and
    no closing message."""
    anular(ej)
    p = ej.esperar("No se pudo anular el apagado (código ")
    if ANULADO[familia] in p:
        raise Fallo(f"{ej.nombre}: a failed cancel must not claim success:\n{p}")
    return [(argumentos(ordenes.anular_local(familia)), None)], p


def caso_final(ej, familia):
    """The program countdown of 5 seconds hands over at once: the local final line."""
    programar(ej, 5, "1")
    return [(argumentos(ordenes.final_local(familia)), 0)], None


def caso_cerrar(ej, familia):
    """The log-off after 2 seconds: `logoff` (XP) or `shutdown /l /f` (Vista)."""
    ej.menu()
    ej.teclas("Down", "Down", "Enter")
    ej.tiempo(0, 0, 2)
    ej.esperar("Pulsa 1 si es correcto")
    ej.escribir("1")
    return [(argumentos(ordenes.cerrar_sesion(familia)), 0)], None


def caso_remota_programada(ej, familia):
    """A remote shutdown of pc-sala with the Windows countdown."""
    remoto(ej, (), "pc-sala")
    ej.tiempo(0, 0, LARGO)
    ej.esperar("> Pulsa 4 para cancelar")
    ej.escribir("2")
    return [(argumentos(ordenes.programada_remota(familia, "pc-sala", LARGO)), 0)], None


def caso_remota_final(ej, familia):
    """A remote shutdown of 10.0.0.7 counted by the program from 5: the remote final line,
    its 'á' intact and, in the XP dialect, the two back-slashes before the host."""
    remoto(ej, (), "10.0.0.7")
    ej.tiempo(0, 0, 5)
    ej.esperar("> Pulsa 4 para cancelar")
    ej.escribir("1")
    return [(argumentos(ordenes.final_remota(familia, "10.0.0.7")), 0)], None


def caso_remota_anular(ej, familia):
    """Cancelling the remote shutdown of pc-sala scheduled two runs before."""
    remoto(ej, ("Down",), "pc-sala")
    return [(argumentos(ordenes.anular_remota(familia, "pc-sala")), 0)], None


def bloquear_estado(prefijo):
    """The tools write their state beside it first and then move it over; a folder where that
    file goes makes every change of the state fail."""
    (prefijo.raiz / "drive_c" / "durmar-sustituto.estado.nuevo").mkdir()


def desbloquear_estado(prefijo):
    (prefijo.raiz / "drive_c" / "durmar-sustituto.estado.nuevo").rmdir()


# In order: each run finds the pending shutdowns the earlier ones left.
CASOS = [
    (caso_programada, None, None),
    (caso_programada_otra_vez, None, None),
    (caso_anular_fallido, bloquear_estado, desbloquear_estado),
    (caso_anular, None, None),
    (caso_anular_sin_nada, None, None),
    (caso_final, None, None),
    (caso_cerrar, None, None),
    (caso_remota_programada, None, None),
    (caso_remota_final, None, None),
    (caso_remota_anular, None, None),
]


def comprobar(nombre, esperadas, recibidas, pantalla):
    if len(recibidas) != len(esperadas):
        raise Fallo(f"{nombre}: expected {len(esperadas)} call(s) of the tools, got "
                    f"{[(l.argv, l.codigo) for l in recibidas]}; the screen:\n{pantalla}")
    for (argv, codigo), llamada in zip(esperadas, recibidas):
        herramienta = Path(llamada.argv[0].replace("\\", "/")).name.lower()
        if herramienta.removesuffix(".exe") != argv[0] or llamada.argv[1:] != argv[1:]:
            raise Fallo(f"{nombre}: the tool received other arguments\n"
                        f"  expected: {argv!r}\n  received: {llamada.argv!r}\n"
                        f"  its command line: {llamada.linea!r}")
        if codigo is not None and llamada.codigo != codigo:
            raise Fallo(f"{nombre}: the tool answered {llamada.codigo}, expected {codigo}")
        if codigo is None and llamada.codigo in (0, 1116):
            raise Fallo(f"{nombre}: the tool should have failed, it answered {llamada.codigo}")
    return recibidas


def linea_de_ordenes(prefijo):
    """The command-line answers of durmar.exe with no console at all (pipes and no input):
    /? and --version on standard output with status 0, anything else one error line and the
    usage on standard error with status 2."""
    entorno = {**os.environ, **prefijo.entorno()}
    exe = prefijo.raiz / "drive_c" / "durmar" / "durmar.exe"

    def correr(*args):
        return subprocess.run(["wine", str(exe), *args], stdin=subprocess.DEVNULL,
                              capture_output=True, env=entorno, timeout=60)

    r = correr("/?")
    if r.returncode != 0 or not r.stdout.startswith(b"Uso: durmar [/? | --help | --version]") \
            or b"COMSPEC" not in r.stdout or r.stderr:
        raise Fallo(f"/?: expected the usage and status 0, got {r.returncode}, {r.stdout[:80]!r}, "
                    f"{r.stderr!r}")
    r = correr("--version")
    if r.returncode != 0 or not r.stdout.startswith(b"durmar ") or r.stdout.count(b"\n") != 1:
        raise Fallo(f"--version: expected one line and status 0, got {r.returncode}, {r.stdout!r}")
    r = correr("--apagar-ya")
    if r.returncode != 2 or r.stdout or r.stderr.count(b"\n") != 2 \
            or "«--apagar-ya»".encode() not in r.stderr:
        raise Fallo(f"an unknown argument: expected one error line and the usage on standard "
                    f"error, status 2, got {r.returncode}, {r.stdout!r}, {r.stderr!r}")


def correr_familia(familia, exe, herramientas, trabajo, informe, sistema=None):
    prefijo = Prefijo(familia, trabajo / f"prefijo-{familia}", exe, herramientas, sistema)
    fallos = 0
    try:
        prefijo.preparar()
        if familia == XP:
            try:
                linea_de_ordenes(prefijo)
                informe("ok     wine.linea_de_ordenes")
            except Fallo as f:
                fallos += 1
                informe(f"FALLO  wine.linea_de_ordenes\n  {f}")
        for caso, antes, despues in CASOS:
            nombre = f"wine.{familia}.{caso.__name__.removeprefix('caso_')}"
            if antes:
                antes(prefijo)
            inicio = time.monotonic()
            try:
                ej = Ejecucion(prefijo, nombre)
                esperadas, p = caso(ej, familia)
                p = p or ej.pantalla()
                ej.creditos()
                recibidas = comprobar(nombre, esperadas, prefijo.llamadas_nuevas(), p)
                if "(código " in p and f"(código {recibidas[0].codigo})" not in p:
                    raise Fallo(f"{nombre}: the error line should name the code "
                                f"{recibidas[0].codigo}:\n{p}")
                informe(f"ok     {nombre} ({time.monotonic() - inicio:.1f} s)")
            except Fallo as f:
                fallos += 1
                informe(f"FALLO  {nombre}\n  {f}")
                prefijo.llamadas_nuevas()
            finally:
                ej.tmux("kill-server")
                if despues:
                    despues(prefijo)
    except (subprocess.SubprocessError, prefijo_wine.PrefijoFallido) as e:
        fallos += 1
        informe(f"FALLO  wine.{familia}: the prefix could not be made: {e}")
    finally:
        prefijo.cerrar()
    return fallos


def main():
    partes = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    partes.add_argument("exe")
    partes.add_argument("herramientas")
    partes.add_argument("--windows", choices=sorted(prefijo_wine.SISTEMAS))
    args = partes.parse_args()
    exe = Path(args.exe).resolve()
    herramientas = Path(args.herramientas).resolve()
    trabajo = Path(tempfile.mkdtemp(prefix="durmar-wine-ordenes-"))
    salida = threading.Lock()

    def informe(texto):
        with salida:
            print(texto, flush=True)

    # An older Windows is the XP family's own: the Vista family's lines are not its own.
    familias = (XP,) if args.windows else (XP, VISTA)
    resultados = {}
    hilos = [threading.Thread(target=lambda f=f: resultados.__setitem__(
        f, correr_familia(f, exe, herramientas, trabajo, informe, args.windows)))
        for f in familias]
    try:
        for h in hilos:
            h.start()
        for h in hilos:
            h.join()
    finally:
        shutil.rmtree(trabajo, ignore_errors=True)
    fallos = sum(resultados.values())
    total = len(familias) * len(CASOS) + 1
    print(f"{total - fallos} of {total} Wine checks passed")
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
