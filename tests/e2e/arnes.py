"""Runs the real program in a real terminal emulator (tmux) and reads back what a user sees.

Each run gets its own tmux server (own socket), pane and drive C:, a command-interpreter
recorder (registrador.py) in place of COMSPEC, and a launcher that records how the program
ended. The pane's script keeps a shell behind the program so a case can check that the
terminal still answers.
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass
from pathlib import Path

AQUI = Path(__file__).resolve().parent
_abiertas = set()  # runs whose tmux server is up, for cerrar_todas()
_parando = threading.Event()  # set by cerrar_todas(): no new server may start
INTERVALO = 0.15
PROMPT = "e2e$ "


class Fallo(Exception):
    """A case's expectation not met; carries the screen it was checked against."""

    def __init__(self, mensaje, pantalla=None, registro=None):
        super().__init__(mensaje)
        self.pantalla = pantalla
        self.registro = registro


# ---------------------------------------------------------------------------------------------
# Screen and colours

# The 16 colours of the PC, in DOS order, as the VGA shows them.
VGA = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]


def _dos_de_ansi(n):
    """ANSI colour numbers run red-green-blue in bits 0-2, DOS ones blue-green-red."""
    base = n & 7
    return (n & 8) | ((base & 1) << 2) | (base & 2) | ((base & 4) >> 2)


def _rgb_de_256(n):
    if n < 16:
        return VGA[_dos_de_ansi(n)]
    if n < 232:
        n -= 16
        nivel = [0, 95, 135, 175, 215, 255]
        return (nivel[n // 36], nivel[(n // 6) % 6], nivel[n % 6])
    g = 8 + 10 * (n - 232)
    return (g, g, g)


def _vga_cercano(rgb):
    return min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(VGA[i], rgb)))


def _color(campos, i):
    """Reads an extended colour (5;n or 2;r;g;b) at campos[i]; returns (DOS colour, next i)."""
    if i < len(campos) and campos[i] == 5 and i + 1 < len(campos):
        n = campos[i + 1]
        return (_dos_de_ansi(n) if n < 16 else _vga_cercano(_rgb_de_256(n))), i + 2
    if i < len(campos) and campos[i] == 2 and i + 3 < len(campos):
        return _vga_cercano(tuple(campos[i + 1:i + 4])), i + 4
    return None, len(campos)


class Pantalla:
    """The pane as 'capture-pane -e' gives it: a character and a (text, background) colour per
    cell, colours as DOS numbers (0-15) or None for the terminal's own colours."""

    def __init__(self, crudo, ancho, alto):
        self.instante = None  # time.time() when the capture was asked for
        self.crudo = crudo
        self.ancho = ancho
        self.alto = alto
        self.filas = []
        self.colores = []
        fg = bg = None
        for linea in crudo.split("\n")[:alto]:
            texto, cols = [], []
            i = 0
            while i < len(linea):
                c = linea[i]
                if c == "\x1b":
                    m = re.match(r"\x1b\[([0-9;:]*)m", linea[i:])
                    if m:
                        fg, bg = self._sgr(m.group(1), fg, bg)
                        i += m.end()
                        continue
                    m = re.match(r"\x1b(\[[0-9;?]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|.)", linea[i:])
                    i += m.end() if m else 1
                    continue
                texto.append(c)
                cols.append((fg, bg))
                i += 1
            while len(texto) < ancho:
                texto.append(" ")
                cols.append((fg, bg))
            self.filas.append("".join(texto))
            self.colores.append(cols)
        while len(self.filas) < alto:
            self.filas.append(" " * ancho)
            self.colores.append([(None, None)] * ancho)

    @staticmethod
    def _sgr(parametros, fg, bg):
        campos = [int(x) if x else 0 for x in re.split("[;:]", parametros)] if parametros else [0]
        i = 0
        while i < len(campos):
            p = campos[i]
            i += 1
            if p == 0:
                fg = bg = None
            elif 30 <= p <= 37:
                fg = _dos_de_ansi(p - 30)
            elif 90 <= p <= 97:
                fg = _dos_de_ansi(p - 90 + 8)
            elif 40 <= p <= 47:
                bg = _dos_de_ansi(p - 40)
            elif 100 <= p <= 107:
                bg = _dos_de_ansi(p - 100 + 8)
            elif p == 39:
                fg = None
            elif p == 49:
                bg = None
            elif p == 38:
                fg, i = _color(campos, i)
            elif p == 48:
                bg, i = _color(campos, i)
        return fg, bg

    def fila(self, y):
        """Row y (1-based), full width."""
        return self.filas[y - 1]

    def en(self, x, y, n):
        return self.filas[y - 1][x - 1:x - 1 + n]

    def hay(self, x, y, texto):
        return self.en(x, y, len(texto)) == texto

    def contiene(self, texto):
        return any(texto in f for f in self.filas)

    def fila_de(self, texto):
        """First row (1-based) holding texto, or None."""
        for y, f in enumerate(self.filas, 1):
            if texto in f:
                return y
        return None

    def color(self, x, y):
        return self.colores[y - 1][x - 1]

    def color_visible(self, x, y, texto_si_blanco=None):
        """The cell's colours as a user sees them: a blank shows no text colour, so its text
        colour is reported as texto_si_blanco."""
        fg, bg = self.color(x, y)
        return (texto_si_blanco, bg) if self.en(x, y, 1) == " " else (fg, bg)

    def igual_a(self, otra):
        """The same picture: the same characters and the same visible colours."""
        return self.filas == otra.filas and all(
            self.color_visible(x, y) == otra.color_visible(x, y)
            for y in range(1, self.alto + 1) for x in range(1, self.ancho + 1))

    def colores_en(self, x, y, n):
        return set(self.colores[y - 1][x - 1:x - 1 + n])

    def __str__(self):
        regla = "    " + "".join(str(i // 10 % 10) if i % 10 == 0 else " "
                                for i in range(1, self.ancho + 1))
        lineas = [regla, "    " + "".join(str(i % 10) for i in range(1, self.ancho + 1))]
        lineas += [f"{y:2d} |{f}|" for y, f in enumerate(self.filas, 1)]
        return "\n".join(lineas)


def cuando(descripcion, prueba):
    """A condition on the screen with a readable description, for esperar()."""
    prueba.descripcion = descripcion
    return prueba


def texto_en(x, y, texto):
    return cuando(f'"{texto}" at column {x}, row {y}', lambda p: p.hay(x, y, texto))


def en_pantalla(texto):
    return cuando(f'"{texto}" anywhere on the screen', lambda p: p.contiene(texto))


# ---------------------------------------------------------------------------------------------
# Drive C:

class Unidad:
    """A temporary drive C: for one or more runs."""

    def __init__(self, carpeta):
        self.raiz = Path(carpeta)
        self.raiz.mkdir(parents=True, exist_ok=True)

    def poner(self, ruta, contenido=b""):
        destino = self.raiz / ruta
        destino.parent.mkdir(parents=True, exist_ok=True)
        destino.write_bytes(contenido if isinstance(contenido, bytes) else contenido.encode())
        return destino

    def buscar(self, ruta):
        """The file named ruta, its components matched case-insensitively, or None."""
        actual = self.raiz
        for parte in Path(ruta).parts:
            if not actual.is_dir():
                return None
            iguales = [h for h in actual.iterdir() if h.name.lower() == parte.lower()]
            if not iguales:
                return None
            actual = iguales[0]
        return actual

    def leer(self, ruta):
        archivo = self.buscar(ruta)
        return archivo.read_bytes() if archivo and archivo.is_file() else None


# ---------------------------------------------------------------------------------------------
# One run of the program in its own terminal

@dataclass
class Comando:
    t: float
    argv: list
    crudo: bytes


class Ejecucion:
    """The program started in a fresh tmux pane of the given size."""

    def __init__(self, caso, unidad, ancho=80, alto=25, previo=None, estado_cmd=0,
                 salida_cmd=None, interprete=True, ignoradas=(), limite_archivos=None,
                 entorno=None):
        """interprete: True for the recorder, False for the stand-in beside the program, or the
        path of an interpreter of the case's own. ignoradas: names of signals the program
        inherits ignored; limite_archivos: its limit of open files (ulimit -n); entorno: further
        variables of the program's environment."""
        self.caso = caso
        self.unidad = unidad
        self.ancho, self.alto = ancho, alto
        self.dir = Path(tempfile.mkdtemp(prefix="run-", dir=caso.dir))
        self.socket = f"durmar-e2e-{os.getpid()}-{self.dir.name}"
        self.registro = self.dir / "comandos.jsonl"
        self.ultima = None
        self.inicio = None
        caso.ejecuciones.append(self)
        self._arrancar(previo, estado_cmd, salida_cmd, interprete, ignoradas, limite_archivos,
                       entorno or {})

    # -- set-up ---------------------------------------------------------------------------------

    def _arrancar(self, previo, estado_cmd, salida_cmd, interprete, ignoradas, limite_archivos,
                  extra):
        registrador = self.dir / "registrador.py"
        shutil.copy(AQUI / "registrador.py", registrador)
        registrador.chmod(0o755)
        if previo is not None:
            (self.dir / "previo.txt").write_text(previo)
        d = shlex.quote(str(self.dir))
        (self.dir / "inicio.sh").write_text(
            f"D={d}\n"
            'stty -g > "$D/stty-antes"\n'
            '[ -f "$D/previo.txt" ] && cat "$D/previo.txt"\n'
            f"{shlex.quote(sys.executable)} {shlex.quote(str(AQUI / 'lanzador.py'))}\n"
            'stty -g > "$D/stty-despues"\n'
            'mv "$D/estado.tmp" "$D/estado"\n'
            "exec sh -i\n")
        entorno = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.dir),
            "LANG": "C.UTF-8",
            "TERM": "xterm-256color",
            "PS1": PROMPT,
            "DURMAR": self.caso.programa,
            "DURMAR_DRIVE_C": str(self.unidad.raiz),
            "COMSPEC": str(registrador),
            "E2E_DIR": str(self.dir),
            "E2E_REGISTRO": str(self.registro),
            "E2E_ESTADO_CMD": str(estado_cmd),
        }
        if salida_cmd is not None:
            entorno["E2E_SALIDA_CMD"] = salida_cmd
        if interprete is False:
            del entorno["COMSPEC"]
        elif interprete is not True:
            entorno["COMSPEC"] = str(interprete)
        if ignoradas:
            entorno["E2E_IGNORADAS"] = ",".join(ignoradas)
        if limite_archivos is not None:
            entorno["E2E_LIMITE_ARCHIVOS"] = str(limite_archivos)
        entorno.update(extra)
        orden = "exec env -i " + " ".join(
            shlex.quote(f"{k}={v}") for k, v in entorno.items()) + " sh " + shlex.quote(
                str(self.dir / "inicio.sh"))
        _abiertas.add(self)
        if _parando.is_set():
            raise Fallo("the suite is being stopped")
        self.tmux("new-session", "-d", "-x", str(self.ancho), "-y", str(self.alto), "-s", "e2e",
                  orden, ";", "set", "-g", "status", "off")
        self.ruta_socket = self.mostrar("#{socket_path}")
        self.inicio = self._esperar_archivo("pid", 10)

    def tmux(self, *args, comprobar=True):
        r = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                           capture_output=True, env={**os.environ, "LC_ALL": "C.UTF-8"})
        if comprobar and r.returncode != 0:
            raise Fallo(f"tmux {' '.join(args[:2])} failed: {r.stderr.decode(errors='replace')}",
                        self.ultima)
        return r.stdout.decode("utf-8", errors="replace")

    def _esperar_archivo(self, nombre, segundos):
        limite = time.monotonic() + segundos
        while time.monotonic() < limite:
            if (self.dir / nombre).exists():
                return time.monotonic()
            time.sleep(0.05)
        raise Fallo(f"the program did not start: no {nombre} file after {segundos} s",
                    self._captura_segura())

    def cerrar(self):
        self.tmux("kill-server", comprobar=False)
        if getattr(self, "ruta_socket", None):
            Path(self.ruta_socket).unlink(missing_ok=True)
            _abiertas.discard(self)

    # -- reading the screen ------------------------------------------------------------------

    def pantalla(self):
        instante = time.time()
        crudo = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "e2e")
        self.ultima = Pantalla(crudo, self.ancho, self.alto)
        # The screen was as captured at some moment between these two.
        self.ultima.instante = instante
        self.ultima.captada = time.time()
        return self.ultima

    def _captura_segura(self):
        try:
            return self.pantalla()
        except Fallo:
            return self.ultima

    def mostrar(self, formato):
        return self.tmux("display", "-p", "-t", "e2e", formato).strip()

    def esperar(self, condicion, segundos=20, nunca=()):
        """Polls the screen until condicion holds; fails if it does not within segundos, or if
        any of the conditions in nunca holds on a screen seen meanwhile. The screen returned
        says in `ausente` when the last capture without it began (so it came later), or None
        when the first capture had it."""
        if isinstance(condicion, str):
            condicion = en_pantalla(condicion)
        nunca = [en_pantalla(n) if isinstance(n, str) else n for n in nunca]
        limite = time.monotonic() + segundos
        ausente = None
        while True:
            p = self.pantalla()
            for n in nunca:
                if n(p):
                    raise Fallo(f"unexpected on screen: {n.descripcion}", p)
            if condicion(p):
                p.ausente = ausente
                return p
            ausente = p.instante
            if time.monotonic() > limite:
                raise Fallo(f"expected within {segundos} s: {condicion.descripcion}", p,
                            self.comandos())
            time.sleep(INTERVALO)

    # -- input ---------------------------------------------------------------------------------

    def teclas(self, *nombres):
        for n in nombres:
            self.tmux("send-keys", "-t", "e2e", n)

    def escribir(self, texto):
        self.tmux("send-keys", "-t", "e2e", "-l", texto)

    def linea(self, texto):
        self.escribir(texto)
        self.teclas("Enter")

    def redimensionar(self, ancho, alto):
        self.tmux("resize-window", "-t", "e2e", "-x", str(ancho), "-y", str(alto))
        self.ancho, self.alto = ancho, alto

    # -- the process -----------------------------------------------------------------------------

    def pid(self):
        return int((self.dir / "pid").read_text())

    def vivo(self):
        return not (self.dir / "estado.tmp").exists() and not (self.dir / "estado").exists()

    def senal(self, numero):
        os.kill(self.pid(), numero)

    def esperar_fin(self, segundos=30):
        """How the program ended: "salida N" or "senal N"."""
        limite = time.monotonic() + segundos
        while time.monotonic() < limite:
            archivo = self.dir / "estado"
            if archivo.exists():
                return archivo.read_text().strip()
            time.sleep(INTERVALO)
        raise Fallo(f"the program had not ended after {segundos} s", self._captura_segura(),
                    self.comandos())

    def comprobar_fin(self, esperado, segundos=30):
        fin = self.esperar_fin(segundos)
        if fin != esperado:
            raise Fallo(f'expected the program to end with "{esperado}", it ended with "{fin}"',
                        self._captura_segura(), self.comandos())

    def _registradas(self):
        if not self.registro.exists():
            return []
        lista = []
        for linea in self.registro.read_text().splitlines():
            r = json.loads(linea)
            lista.append(Comando(r["t"], [bytes.fromhex(a) for a in r["argv_hex"]],
                                 bytes.fromhex(r["linea_hex"])))
        return lista

    def comandos(self):
        """The command lines the recorder was given."""
        return [c for c in self._registradas() if c.argv]

    def preguntas(self):
        """The runs with no arguments at all: the program asking what the interpreter is."""
        return [c for c in self._registradas() if not c.argv]

    def comprobar_comandos(self, esperados):
        """The recorder received exactly these lines (UTF-8), in this order."""
        recibidos = self.comandos()
        if [c.crudo for c in recibidos] != [e.encode() for e in esperados]:
            raise Fallo("command lines received by the interpreter differ\n"
                        f"  expected: {esperados!r}\n"
                        f"  received: {[c.crudo for c in recibidos]!r}\n"
                        f"  argv:     {[c.argv for c in recibidos]!r}",
                        self._captura_segura())
        return recibidos

    # -- after the end ---------------------------------------------------------------------------

    def comprobar_terminal_restaurada(self, ultima_del_programa):
        """The terminal is left as it was found: the same termios modes, cursor shown, no
        alternate screen, cursor keys in normal mode, colours reset, and a working shell whose
        prompt starts on a fresh line below the program's last picture (ultima_del_programa is
        a text of the picture's bottom-most row)."""
        antes = (self.dir / "stty-antes").read_text().strip()
        despues = (self.dir / "stty-despues").read_text().strip()
        if antes != despues:
            raise Fallo(f"terminal modes not restored\n  before: {antes}\n  after:  {despues}",
                        self._captura_segura())
        marcas = self.mostrar("#{cursor_flag} #{alternate_on} #{keypad_cursor_flag}")
        if marcas != "1 0 0":
            raise Fallo("terminal state after the end: expected cursor shown, no alternate "
                        f"screen, normal cursor keys (1 0 0), got {marcas}", self.pantalla())
        p = self.esperar(cuando(f'the shell prompt "{PROMPT.strip()}" at the start of a line',
                                lambda p: any(f.startswith(PROMPT.strip()) for f in p.filas)), 10)
        self.linea("echo vivo")
        p = self.esperar(cuando('the shell answering "vivo" on a line of its own',
                                lambda p: any(f.rstrip() == "vivo" for f in p.filas)), 10)
        y_vivo = next(y for y, f in enumerate(p.filas, 1) if f.rstrip() == "vivo")
        y_orden = y_vivo - 1
        if not p.fila(y_orden).startswith(PROMPT + "echo vivo"):
            raise Fallo("the typed command is not echoed on a fresh line above its output", p)
        if p.colores_en(1, y_vivo, 4) != {(None, None)}:
            raise Fallo(f"colours not reset: the shell's output shows {p.colores_en(1, y_vivo, 4)}",
                        p)
        y_programa = max((y for y, f in enumerate(p.filas, 1) if ultima_del_programa in f),
                         default=None)
        if y_programa is None or y_programa >= y_orden:
            raise Fallo(f'the prompt is not below the program\'s picture (its last row holding '
                        f'"{ultima_del_programa}" should stay visible above it)', p)


_vigilancia = []  # the write end of the watcher's pipe, open for the life of the process


def vigilar(base, conservar=False):
    """Starts a watcher that outlives this process: when the process ends, however it ends
    (a test runner's timeout kills with SIGKILL, and tmux servers are daemons that nobody else
    would stop), the watcher stops the tmux servers the process started, removes their sockets
    and, unless conservar, the cases' directory base. It learns of the end when the pipe this
    process holds closes; it is started in a session of its own, detached twice, so that
    neither a Ctrl-C in the terminal nor the killing of this process's children reaches it."""
    leer, escribir = os.pipe()
    sockets = (f'"${{TMUX_TMPDIR:-/tmp}}/tmux-{os.getuid()}"/'
               f"{shlex.quote(f'durmar-e2e-{os.getpid()}-')}*")
    guion = ("cat <&3 >/dev/null\n"
             f"for s in {sockets}; do\n"
             '    [ -S "$s" ] || continue\n'
             '    tmux -S "$s" -f /dev/null kill-server 2>/dev/null\n'
             '    rm -f "$s"\n'
             "done\n")
    if not conservar:
        guion += f"rm -rf {shlex.quote(str(base))}\n"
    subprocess.run(["sh", "-c", f"exec 3<&0\n( {guion} ) </dev/null >/dev/null 2>&1 &"], stdin=leer,
                   start_new_session=True, check=True)
    os.close(leer)
    _vigilancia.append(escribir)


def cerrar_todas():
    """Stops every tmux server still up (the suite is being stopped). Twice, so that a server
    whose start was under way the first time is caught the second."""
    _parando.set()
    for _ in range(2):
        for e in list(_abiertas):
            e.cerrar()
        time.sleep(0.5)


class Caso:
    """The context of one case: its directory and the runs to clean up."""

    def __init__(self, nombre, base, programa, sustituto):
        if _parando.is_set():
            raise Fallo("the suite is being stopped")
        self.nombre = nombre
        self.dir = Path(base) / nombre
        self.dir.mkdir(parents=True)
        self.programa = programa
        self.sustituto = sustituto
        self.ejecuciones = []

    def unidad(self, nombre="c"):
        return Unidad(self.dir / nombre)

    def ejecutar(self, unidad, **opciones):
        return Ejecucion(self, unidad, **opciones)

    def cerrar(self):
        for e in self.ejecuciones:
            e.cerrar()


