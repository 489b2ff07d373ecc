#!/usr/bin/env python3
"""What the program costs while it waits, draws and counts.

    python3 bench/run.py [--build DIR] [--quick]

Runs the real program (DIR/durmar, DIR defaults to build-bench/) in a pseudo-terminal of 80x25 with
TERM=xterm-256color, its own drive C: (the saved family "2", so no selector, and the credits
marker, so the credits do not type slowly) and a compiled recorder (`grabador`) as COMSPEC. One run goes
through the intro, waits on the menu, starts a program countdown and lets it hand over the
final command; beside it the same measurements are taken of `sleep` (CPU, memory), of a bare
loop that ticks as the countdown does with next to no code (CPU), of `printf` (start-up) and
of a minimal C++ program (start-up, memory), and the same frames are drawn by ncurses (bytes). Prints one table and what the start-up and memory above the
baselines are made of.

--quick is a short smoke pass (a few seconds per figure): the CPU figures are then scaled to
a minute, and the countdown is 10 ticks instead of 105.

The figures that do not depend on the machine's speed are gates, in both passes: the wake-ups
while counting (one a tick and one to spare, over the window measured), the bytes per tick
(at most 24 and no more than ncurses') and the intro's bytes (no more than ncurses'). The
timings (CPU, hand-over, start-up) and the memory are reported against their targets and not
enforced. Exit status: 0 when every gate holds, 1 when one does not, 2 when a figure could not
be measured.

The helpers in bench/ are CMake targets behind the option DURMAR_BENCH. build-bench/ is the
preset bench's directory, which this script configures and builds; another DIR must already be
configured with DURMAR_BENCH=ON (the script leaves its cache alone, so that a tests' build does
not come to need ncurses), and is built with DIR's compiler and flags. They go into DIR/bench:
the launcher
(`lanzador`: forks the measured programs and reports wait4's figures), the recorder (`grabador`, the COMSPEC), the
minimal C++ program (the runtime's share of start-up and memory), the bare loop (`latido`: a
timer armed for an absolute moment, a poll, a 13-byte write, once a second), `fotogramas` (plays a run on a
scripted console, linked with the program's libraries, and writes every flushed picture) and
repeticion_ncurses (draws those pictures through ncurses and counts its bytes).

--wine DURMAR_EXE HERRAMIENTAS adds a row: the same countdown of the Windows build under Wine,
with the windows preset's recording shutdown.exe (build-windows/herramientas), and which timer
Wine gave its delays. It is reported beside the Linux figure, not held to a target.
"""

import argparse
import bisect
import fcntl
import os
import platform
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
from pathlib import Path

AQUI = Path(__file__).resolve().parent
RAIZ = AQUI.parent
FILAS, COLUMNAS = 25, 80
UMBRAL = 15  # the countdown hands over with this many seconds left

OBJETIVOS = {
    # A tick's CPU is mostly the kernel's price of waking up, which differs by machine and by
    # hour: the countdown is judged beside a bare loop that ticks the same way in the same run.
    "cpu_cuenta_veces_latido": 2.0,
    "despertares_cuenta": 61,  # one a tick, and one to spare for a key or the window
    "cpu_espera_ms": 5.0,
    "bytes_tic": 24,
    "entrega_ms": 5.0,
    "arranque_ms": 10.0,
    "memoria_kib": 4096,
}


def aviso(texto):
    print(texto, file=sys.stderr, flush=True)


class Fallo(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Helpers compiled from bench/


AYUDANTES = {
    "lanzador": "bench-lanzador",
    "grabador": "bench-grabador",
    "minimo": "bench-minimo",
    "latido": "bench-latido",
    "fotogramas": "bench-fotogramas",
    "repeticion_ncurses": "bench-repeticion-ncurses",
}


def construir(build):
    """Builds the program and the helpers in `build` with its own configuration (compiler,
    flags): the bench preset's directory is configured here, any other must have the helpers'
    option on already."""
    if build == RAIZ / "build-bench":
        r = subprocess.run(["cmake", "--preset", "bench"], cwd=RAIZ, capture_output=True,
                           text=True)
        if r.returncode != 0:
            raise Fallo(f"configuring {build} (preset bench) failed:\n{r.stdout}{r.stderr}")
    else:
        cache = build / "CMakeCache.txt"
        if not cache.exists() or "DURMAR_BENCH:BOOL=ON" not in cache.read_text():
            raise Fallo(
                f"{build} is not a build directory configured with the helpers; use the\n"
                f"default (build-bench/, preset bench) or configure it first, for example:\n"
                f"  cmake -B {build} -DDURMAR_BENCH=ON"
            )
    objetivos = ["durmar"] + list(AYUDANTES.values())
    orden = ["cmake", "--build", str(build), "-j", str(os.cpu_count() or 2), "--target"]
    r = subprocess.run(orden + objetivos, capture_output=True, text=True)
    if r.returncode != 0:
        raise Fallo(f"building the helpers in {build} failed:\n{r.stdout}{r.stderr}")
    return {nombre: build / "bench" / objetivo for nombre, objetivo in AYUDANTES.items()}


# ---------------------------------------------------------------------------------------------
# A program in a pseudo-terminal of its own, started through the launcher


class Proceso:
    """Runs argv in a new session on a fresh pty; records every chunk the terminal receives
    with the time it arrived, and the launcher's report (exec time, pid, wait4 figures)."""

    def __init__(self, lanzador, argv, entorno):
        maestro, esclavo = os.openpty()
        fcntl.ioctl(esclavo, termios.TIOCSWINSZ, struct.pack("HHHH", FILAS, COLUMNAS, 0, 0))
        leer, escribir = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(maestro)
                os.close(leer)
                os.setsid()
                fcntl.ioctl(esclavo, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(esclavo, fd)
                os.dup2(escribir, 3)
                os.set_inheritable(3, True)
                os.execve(str(lanzador), [str(lanzador)] + [str(a) for a in argv], entorno)
            finally:
                os._exit(127)
        os.close(esclavo)
        os.close(escribir)
        self.lanzador_pid = pid
        self.maestro = maestro
        self.datos = bytearray()
        self.trozos = []  # (arrival time, offset of the chunk's first byte, length)
        self.cambio = threading.Condition()
        self.exec_t = None
        self.pid = None
        self.fin = None  # (status, utime, stime, maxrss KiB)
        self.vmhwm_kib = 0
        self.cerrado = False
        threading.Thread(target=self._leer_terminal, daemon=True).start()
        threading.Thread(target=self._leer_informe, args=(leer,), daemon=True).start()

    def _leer_terminal(self):
        while True:
            try:
                b = os.read(self.maestro, 65536)
            except OSError:
                b = b""
            t = time.time()
            with self.cambio:
                if not b:
                    self.cerrado = True
                    self.cambio.notify_all()
                    return
                self.trozos.append((t, len(self.datos), len(b)))
                self.datos += b
                self.cambio.notify_all()

    def _leer_informe(self, fd):
        resto = b""
        while True:
            b = os.read(fd, 4096)
            if not b:
                break
            resto += b
            while b"\n" in resto:
                linea, resto = resto.split(b"\n", 1)
                palabras = linea.decode().split()
                with self.cambio:
                    if palabras[0] == "exec":
                        self.exec_t = float(palabras[1])
                    elif palabras[0] == "pid":
                        self.pid = int(palabras[1])
                        threading.Thread(target=self._vigilar_memoria, daemon=True).start()
                    elif palabras[0] == "end":
                        self.fin = (
                            int(palabras[1]),
                            float(palabras[2]),
                            float(palabras[3]),
                            int(palabras[4]),
                        )
                    self.cambio.notify_all()
        os.close(fd)
        os.waitpid(self.lanzador_pid, 0)

    def _vigilar_memoria(self):
        ruta = f"/proc/{self.pid}/status"
        while self.fin is None:
            try:
                for linea in Path(ruta).read_text().splitlines():
                    if linea.startswith("VmHWM:"):
                        self.vmhwm_kib = max(self.vmhwm_kib, int(linea.split()[1]))
            except OSError:
                return
            time.sleep(0.1)

    def esperar(self, condicion, plazo, que):
        limite = time.monotonic() + plazo
        with self.cambio:
            while not condicion():
                quedan = limite - time.monotonic()
                if quedan <= 0:
                    raise Fallo(f"timed out waiting for {que}")
                self.cambio.wait(quedan)

    def esperar_texto(self, texto, desde=0, plazo=30.0):
        """Waits until `texto` appears at or after offset `desde`; gives the offset just after
        it and the arrival time of the chunk that completed it."""
        encontrado = []

        def hay():
            i = self.datos.find(texto, desde)
            if i >= 0:
                encontrado.append(i + len(texto))
            return bool(encontrado)

        self.esperar(hay, plazo, repr(texto))
        fin = encontrado[0]
        return fin, self.llegada(fin - 1)

    def llegada(self, offset):
        with self.cambio:
            i = bisect.bisect_right([o for _, o, _ in self.trozos], offset) - 1
            return self.trozos[i][0]

    def escribir(self, b):
        os.write(self.maestro, b)

    def memoria_por_origen(self):
        """Resident KiB now, by where the pages come from: the shared libraries, the program's
        own file, and anonymous memory (heap, stack, the rest)."""
        propio = os.readlink(f"/proc/{self.pid}/exe")
        r = {"bibliotecas": 0, "propio": 0, "anonima": 0}
        origen = "anonima"
        for linea in Path(f"/proc/{self.pid}/smaps").read_text().splitlines():
            palabras = linea.split()
            if palabras[0] == "Rss:":
                r[origen] += int(palabras[1])
            elif not palabras[0].endswith(":"):  # a mapping's first line: range, ..., path
                ruta = palabras[5] if len(palabras) > 5 else ""
                if ruta == propio:
                    origen = "propio"
                else:
                    origen = "bibliotecas" if ruta.startswith("/") else "anonima"
        return r

    def tiempo_cpu_ns(self):
        """User+system CPU so far (the scheduler's own account, in nanoseconds) and the number
        of times the process went to sleep voluntarily."""
        cpu = int(Path(f"/proc/{self.pid}/schedstat").read_text().split()[0])
        despertares = 0
        for linea in Path(f"/proc/{self.pid}/status").read_text().splitlines():
            if linea.startswith("voluntary_ctxt_switches:"):
                despertares = int(linea.split()[1])
        return cpu, despertares

    def esperar_pid(self):
        self.esperar(lambda: self.pid is not None, 10, "the launcher's pid")

    def esperar_fin(self, plazo):
        self.esperar(lambda: self.fin is not None, plazo, "the end of the process")
        self.esperar(lambda: self.cerrado, 5, "the terminal to close")
        os.close(self.maestro)
        return self.fin

    def matar(self):
        if self.pid is not None and self.fin is None:
            try:
                os.kill(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass  # it ended by itself meanwhile

    def rafagas(self, desde, hasta_t, hueco):
        """Groups the chunks from offset `desde` that arrived before `hasta_t` into bursts:
        chunks closer than `hueco` seconds belong to the same write. Gives [start time, length,
        bytes] each."""
        grupos = []
        ultimo = None
        with self.cambio:
            for t, o, n in self.trozos:
                if o < desde or t >= hasta_t:
                    continue
                if ultimo is not None and t - ultimo < hueco:
                    grupos[-1][1] += n
                    grupos[-1][2] += bytes(self.datos[o : o + n])
                else:
                    grupos.append([t, n, bytes(self.datos[o : o + n])])
                ultimo = t
        return grupos


# ---------------------------------------------------------------------------------------------
# Measurements


class Banco:
    def __init__(self, build, rapido):
        self.build = build
        self.rapido = rapido
        self.h = construir(build)
        self.programa = build / "durmar"
        self.tmp = Path(tempfile.mkdtemp(prefix="durmar-bench-"))
        self.ventana = 5.0 if rapido else 60.0  # seconds of each CPU window
        self.espera_menu = 3.0 if rapido else 60.0
        self.tiempo = b"0 0 25" if rapido else b"0 2 0"
        h, m, s = (int(x) for x in self.tiempo.split())
        self.cuenta = h * 3600 + m * 60 + s
        self.ideal = self.cuenta - UMBRAL  # seconds from the first line to the hand-over
        self.muestras_arranque = 5 if rapido else 10

    def entorno(self, nombre):
        unidad = self.tmp / nombre / "c"
        (unidad / "windows").mkdir(parents=True, exist_ok=True)
        (unidad / "durmar.cnf").write_text("2")
        (unidad / "windows" / "mvxcred.kry").write_text("")
        registro = self.tmp / nombre / "grabador.log"
        return {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": str(self.tmp / nombre),
            "TERM": "xterm-256color",
            "LANG": "C.UTF-8",
            "DURMAR_DRIVE_C": str(unidad),
            "COMSPEC": str(self.h["grabador"]),
            "BENCH_RECORDER_LOG": str(registro),
        }, registro

    def lanzar(self, argv, nombre):
        entorno, registro = self.entorno(nombre)
        return Proceso(self.h["lanzador"], argv, entorno), registro

    @staticmethod
    def ventana_cpu(procesos, desde, duracion):
        """Samples each process at `desde` and `duracion` seconds later: CPU in ms and
        voluntary sleeps, both scaled to a minute; the bytes each wrote meanwhile; and the
        voluntary sleeps as counted, unscaled, with the moments the window really began and
        ended."""
        dormir_hasta(desde)
        inicio = time.time()
        antes = [p.tiempo_cpu_ns() for p in procesos]
        escritos = [len(p.datos) for p in procesos]
        dormir_hasta(desde + duracion)
        despues = [p.tiempo_cpu_ns() for p in procesos]
        fin = time.time()
        escritos = [len(p.datos) - e for p, e in zip(procesos, escritos)]
        escala = 60.0 / duracion
        cpu = [
            ((d[0] - a[0]) / 1e6 * escala, round((d[1] - a[1]) * escala))
            for a, d in zip(antes, despues)
        ]
        contados = [d[1] - a[1] for a, d in zip(antes, despues)]
        return cpu, escritos, (contados, inicio, fin)

    # -- the main run: intro, menu, countdown, hand-over, credits --------------------------

    def corrida(self):
        p, registro = self.lanzar([self.programa], "corrida")
        r = {}
        menu_fin, menu_t = p.esperar_texto(b"OPCIONES LOCALES", plazo=30)
        r["intro"] = self.bytes_intro(p, menu_t)

        aviso(f"menu: waiting {self.espera_menu:.0f} s beside sleep")
        inicio = time.time() + 1.0
        base = self.lanzar(["/bin/sleep", str(int(self.espera_menu + 5))], "sleep-menu")[0]
        base.esperar_pid()
        p.esperar_pid()
        (r["cpu_espera"], r["cpu_espera_base"]), escritos, _ = self.ventana_cpu(
            [p, base], inicio, self.espera_menu
        )
        r["bytes_espera"] = escritos[0]
        r["origen"] = p.memoria_por_origen()
        base.matar()
        r["memoria_base"] = base.esperar_fin(10)[3]

        antes_de_contar, primera = self.empezar_cuenta(p, menu_fin)
        aviso(
            f"countdown of {self.cuenta} s: CPU over {self.ventana:.0f} s beside sleep "
            "and the bare loop"
        )
        base = self.lanzar(["/bin/sleep", str(int(self.ventana + 5))], "sleep-cuenta")[0]
        # Started half a second after a tick of the program's, so that the two never wake at
        # the same moment: what the machine costs at that time, measured at once beside it.
        dormir_hasta(primera + 1.5)
        latido = self.lanzar([self.h["latido"]], "latido")[0]
        base.esperar_pid()
        latido.esperar_pid()
        # The window starts and ends half a tick away from any tick, so that it holds whole
        # ticks only, each woken up and drawn once.
        (r["cpu_cuenta"], r["cpu_cuenta_base"], r["cpu_cuenta_latido"]), _, contados = (
            self.ventana_cpu([p, base, latido], primera + 2.75, self.ventana)
        )
        r["despertares_ventana"] = contados[0][0]
        ventana_real = contados[1:]
        for b in (base, latido):
            b.matar()
            b.esperar_fin(10)

        entrega = self.esperar_registro(registro, primera + self.ideal + 10)
        r["entrega_ms"] = (entrega - primera - self.ideal) * 1000.0
        rafagas = p.rafagas(antes_de_contar, entrega, 0.2)
        # The last write before the command is the flush that comes before it: nothing changed
        # since the last tick, the cursor is only put back. From it to the recorder's clock is
        # the command's start: the interpreter's spawn and exec. This reader may take it in
        # only after the recorder has started (it wakes up to a millisecond late), and then
        # that start cannot be told apart.
        r["arranque_orden_ms"] = None
        if rafagas and re.fullmatch(rb"\x1b\[[0-9;]*H", rafagas[-1][2]):
            r["arranque_orden_ms"] = (entrega - rafagas.pop()[0]) * 1000.0
        r["tics"] = [n for _, n, _ in rafagas]
        # The ticks the window held: those whose write reached the terminal within it, or as
        # many as its length when this reader was late with one of them.
        en_ventana = sum(1 for t, _, _ in rafagas if ventana_real[0] <= t <= ventana_real[1])
        r["tics_ventana"] = max(en_ventana, round(ventana_real[1] - ventana_real[0]))
        # How long a tick takes, from one tick's write to the next as they reach the terminal:
        # the median shows the program's own pace, the hand-over adds up the machine's outliers.
        r["tic_ms"] = mediana_del_tic([t for t, _, _ in rafagas[1:]])
        status, _, _, maxrss = p.esperar_fin(60)
        if status != 48:
            raise Fallo(f"the run ended with status {status}, not 48")
        r["memoria"] = maxrss
        r["vmhwm"] = p.vmhwm_kib
        return r

    def empezar_cuenta(self, p, menu_fin):
        """From the options menu, the first entry with the pass's delay and the program's own
        countdown: how much the terminal had received before, and when the first "Quedan" line
        arrived."""
        p.escribir(b"\r")
        desde, _ = p.esperar_texto(b"Escribe las horas", menu_fin)
        p.escribir(self.tiempo + b"\r")
        desde, _ = p.esperar_texto(b"Pulsa 4 para cancelar", desde)
        antes_de_contar = len(p.datos)
        p.escribir(b"1")
        _, primera = p.esperar_texto(b"Quedan", desde)
        return antes_de_contar, primera

    def bytes_intro(self, p, menu_t):
        """The intro's frames as they reached the terminal: every write before the title
        screen, which comes after the last frame's 3-second pause."""
        todas = p.rafagas(0, menu_t + 1, 0.010)
        titulo = next(i for i in range(1, len(todas)) if todas[i][0] - todas[i - 1][0] > 1.0)
        return [n for _, n, _ in todas[:titulo]]

    def esperar_registro(self, registro, limite):
        """When the first command line reached the recorder. A run with no line at all (the
        program asking, before its countdown, what the interpreter is) has only its moment."""
        while time.time() < limite:
            if registro.exists():
                for linea in registro.read_text().splitlines():
                    campos = linea.split()
                    if len(campos) > 1:
                        return float(campos[0])
            time.sleep(0.01)
        raise Fallo("the final command never reached the recorder")

    # -- the same countdown under Wine ----------------------------------------------------------

    def wine(self, exe, herramientas):
        """durmar.exe (Windows build) in a fresh Wine prefix, in a pty of its own like the
        program's run, its command line going through Wine's cmd.exe to our recording
        shutdown.exe (tools/windows/). The same count as the Linux run: the ticks' pace as
        they reach the terminal, and the hand-over to the moment shutdown.exe's record appears
        (this reader looks every millisecond), which holds the start of cmd.exe and of
        shutdown.exe under Wine. Also which timer the delays got there."""
        prefijo = self.tmp / "wine"
        entorno = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": str(self.tmp),
            "TERM": "xterm-256color",
            "LANG": "C.UTF-8",
            "WINEPREFIX": str(prefijo),
            "WINEDEBUG": "-all",
            "DISPLAY": "",
            "WINEDLLOVERRIDES": "shutdown.exe=n;mscoree,mshtml=",
            "DURMAR_REGISTRO": "C:\\registro.txt",
        }
        wine = shutil.which("wine")
        if wine is None or not (herramientas / "shutdown.exe").exists():
            raise Fallo("the Wine row needs wine and the windows preset's herramientas/")
        # The prefix is made before anything is timed: its first start is slow.
        subprocess.run(["wineboot", "--init"], env=entorno, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=entorno, check=False, timeout=120)
        c = prefijo / "drive_c"
        for herramienta in ("shutdown.exe", "logoff.exe"):
            shutil.copy(herramientas / herramienta, c / "windows" / "system32" / herramienta)
        (c / "durmar").mkdir(exist_ok=True)
        shutil.copy(exe, c / "durmar" / "durmar.exe")
        (c / "durmar.cnf").write_text("2")
        (c / "windows" / "mvxcred.kry").write_text("")
        registro = c / "registro.txt"
        r = {}
        try:
            tipo = subprocess.run([wine, str(herramientas / "temporizador.exe")], env=entorno,
                                  capture_output=True, text=True, timeout=60,
                                  stdin=subprocess.DEVNULL)
            r["temporizador"] = tipo.stdout.strip() or f"unknown (status {tipo.returncode})"
            p = Proceso(self.h["lanzador"], [wine, c / "durmar" / "durmar.exe"], entorno)
            try:
                menu_fin, _ = p.esperar_texto(b"OPCIONES LOCALES", plazo=120)
                antes_de_contar, primera = self.empezar_cuenta(p, menu_fin)
                limite = primera + self.ideal + 30
                while not registro.exists() and time.time() < limite:
                    time.sleep(0.001)
                if not registro.exists():
                    raise Fallo("under Wine, the final command never reached shutdown.exe")
                entrega = time.time()
                r["entrega_ms"] = (entrega - primera - self.ideal) * 1000.0
                # The first write is the countdown screen with its first line; each later one
                # a tick.
                llegadas = [t for t, _, _ in p.rafagas(antes_de_contar, entrega, 0.2)]
                llegadas[0] = primera
                r["tics"] = len(llegadas) - 1
                r["ultimo_tic_ms"] = (llegadas[-1] - primera - r["tics"]) * 1000.0
                r["tic_ms"] = mediana_del_tic(llegadas)
                status = p.esperar_fin(120)[0]
                if status != 48:
                    raise Fallo(f"durmar.exe under Wine ended with status {status}, not 48")
            finally:
                p.matar()
        finally:
            subprocess.run(["wineserver", "-k"], env=entorno, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return r

    # -- start-up ----------------------------------------------------------------------------

    def arranque(self, argv, nombre, origen=False):
        """Milliseconds from exec to the first byte on the terminal, and the peak resident
        memory in KiB once it is there; medians of a few runs. With `origen`, also where the
        last run's resident pages came from (for a program that stays until it is ended)."""
        veces, memorias, donde = [], [], None
        for i in range(self.muestras_arranque):
            p, _ = self.lanzar(argv, f"{nombre}-{i}")
            p.esperar(lambda: p.trozos and p.exec_t is not None, 10, "the first byte")
            veces.append((p.trozos[0][0] - p.exec_t) * 1000.0)
            p.esperar_pid()
            if origen:
                donde = p.memoria_por_origen()
            p.matar()
            memorias.append(p.esperar_fin(10)[3])
        return statistics.median(veces), statistics.median(memorias), donde

    # -- the same frames through ncurses -----------------------------------------------------

    def cuadros(self):
        """Every flushed picture of a scripted run with the same keys, and ncurses' bytes for
        the intro's frames and for the countdown's."""
        archivo = self.tmp / "frames.txt"
        teclas = ("\r" + self.tiempo.decode() + "\r1").encode()
        subprocess.run([str(self.h["fotogramas"]), str(archivo), teclas], check=True)
        cuadros = leer_cuadros(archivo)
        intro = list(range(57))
        if "DURMAR Versi" not in texto_fila(cuadros[57], 8):
            raise Fallo("the scripted run's 58th picture is not the title screen")
        # A tick is a picture whose countdown line changed; the flush before the hand-over
        # shows the last number again.
        cuenta = [
            i
            for i, c in enumerate(cuadros)
            if "Quedan" in texto_fila(c, 5) and texto_fila(c, 5) != texto_fila(cuadros[i - 1], 5)
        ]
        return {
            "intro_nuestro": [cuadros[i]["bytes"] for i in intro],
            "intro_ncurses": self.ncurses(archivo, intro[0], intro[-1]),
            "cuenta_nuestro": [cuadros[i]["bytes"] for i in cuenta],
            "cuenta_ncurses": self.ncurses(archivo, cuenta[0], cuenta[-1]),
        }

    def ncurses(self, archivo, primero, ultimo):
        r = subprocess.run(
            [str(self.h["repeticion_ncurses"]), str(archivo), str(primero), str(ultimo)],
            capture_output=True,
            text=True,
            check=True,
            env={**os.environ, "TERM": "xterm-256color"},
        )
        return [int(linea.split()[2]) for linea in r.stdout.splitlines()]


def leer_cuadros(archivo):
    lineas = archivo.read_text().splitlines()
    glifos = [chr(int(x)) for x in lineas[1].split()[1:]]
    cuadros = []
    i = 3
    while i < len(lineas):
        cab = lineas[i].split()
        filas = []
        for fila in lineas[i + 1 : i + 1 + FILAS]:
            v = [int(x) for x in fila.split()]
            filas.append("".join(glifos[v[k]] for k in range(0, len(v), 3)))
        cuadros.append({"bytes": int(cab[4]), "filas": filas})
        i += 1 + FILAS
    return cuadros


def texto_fila(cuadro, y):
    return cuadro["filas"][y - 1]


def dormir_hasta(t):
    quedan = t - time.time()
    if quedan > 0:
        time.sleep(quedan)


# ---------------------------------------------------------------------------------------------
# The table


def maquina():
    modelo = "unknown CPU"
    for linea in Path("/proc/cpuinfo").read_text().splitlines():
        if linea.startswith("model name"):
            modelo = linea.split(":", 1)[1].strip()
            break
    return f"{os.cpu_count()} × {modelo}, Linux {platform.release()}"


def mediana_del_tic(llegadas):
    """The median time in ms from one tick's arrival to the next."""
    return statistics.median((b - a) * 1000.0 for a, b in zip(llegadas, llegadas[1:]))


def tabla(banco, r, c, a, w=None):
    o = OBJETIVOS
    filas = []

    def fila(figura, medido, base, objetivo, cumple, puerta=False):
        filas.append((figura, medido, base, objetivo, "yes" if cumple else "**no**",
                      "gate" if puerta else "reported"))

    por = "minute" if not banco.rapido else f"minute (from {banco.ventana:.0f} s)"
    cpu, desp = r["cpu_cuenta"]
    cpu_b, desp_b = r["cpu_cuenta_base"]
    cpu_l, desp_l = r["cpu_cuenta_latido"]
    fila(
        "CPU while counting",
        f"{cpu:.2f} ms a {por}" + (f", {cpu / cpu_l:.2f} × the bare loop" if cpu_l > 0 else ""),
        f"sleep: {cpu_b:.2f} ms; bare loop: {cpu_l:.2f} ms, {desp_l} wake-ups",
        f"≤ {o['cpu_cuenta_veces_latido']:.0f} × the bare loop",
        cpu <= o["cpu_cuenta_veces_latido"] * cpu_l,
    )
    # One wake-up a tick and one to spare, counted over the window itself, so that a quick
    # pass's scaling does not turn that one spare into twelve.
    tics_ventana = r["tics_ventana"]
    desp_ventana = r["despertares_ventana"]
    de_sobra = o["despertares_cuenta"] - 60
    fila(
        "wake-ups while counting",
        f"{desp} a {por} ({desp_ventana} over {tics_ventana} ticks)",
        f"limit: 60, one a tick (sleep: {desp_b})",
        f"≤ {o['despertares_cuenta']} a minute: one a tick and one to spare",
        desp_ventana <= tics_ventana + de_sobra,
        puerta=True,
    )
    cpu, desp = r["cpu_espera"]
    cpu_b, desp_b = r["cpu_espera_base"]
    escala = "" if banco.espera_menu == 60 else f" (from {banco.espera_menu:.0f} s)"
    fila(
        "CPU while waiting for a key",
        f"{cpu:.2f} ms a minute{escala}, {desp} wake-ups, {r['bytes_espera']} bytes written",
        f"sleep: {cpu_b:.2f} ms, {desp_b} wake-ups",
        f"≤ {o['cpu_espera_ms']:.0f} ms a minute",
        cpu <= o["cpu_espera_ms"],
    )

    tics = r["tics"][1:]  # the first write is the countdown screen itself
    if not tics:
        raise Fallo("no countdown tick reached the terminal")
    nc = c["cuenta_ncurses"][1:]
    esperados = banco.ideal - 1
    origen_tics = "terminal"
    if len(tics) != esperados:
        # This reader took two writes in at once (it was kept from the terminal for a second):
        # what each write held is then the scripted run's, which flushes the same pictures.
        aviso(f"note: {len(tics)} tick writes seen on the terminal, {esperados} expected; "
              "the gate reads the scripted run's")
        tics, origen_tics = c["cuenta_nuestro"][1:], "scripted run"
    elif tics != c["cuenta_nuestro"][1:]:
        aviso("note: the terminal's tick writes differ from the scripted run's:")
        aviso(f"  terminal {tics}\n  scripted {c['cuenta_nuestro'][1:]}")
    n = min(len(tics), len(nc))
    fila(
        "bytes per countdown tick",
        f"{statistics.mean(tics):.1f} mean, {max(tics)} max ({len(tics)} ticks, "
        f"{origen_tics})",
        f"ncurses: {statistics.mean(nc):.1f} mean, {max(nc)} max",
        f"≤ {o['bytes_tic']} and ≤ ncurses",
        max(tics) <= o["bytes_tic"] and all(tics[i] <= nc[i] for i in range(n)),
        puerta=True,
    )

    intro = r["intro"]
    origen_intro = "terminal"
    nc = sum(c["intro_ncurses"][1:])
    if len(intro) != 57:
        # Frames 30 ms apart taken in together: where the first ends is the scripted run's.
        aviso(f"note: {len(intro)} intro writes seen on the terminal, 57 expected; "
              "the gate reads the scripted run's")
        intro, origen_intro = c["intro_nuestro"], "scripted run"
    elif intro[1:] != c["intro_nuestro"][1:]:
        aviso("note: the terminal's intro writes differ from the scripted run's:")
        aviso(f"  terminal {intro}\n  scripted {c['intro_nuestro']}")
    nuestro = sum(intro[1:])
    fila(
        "bytes for the intro",
        f"{nuestro} for frames 2–57 ({sum(intro)} with the first, {origen_intro})",
        f"ncurses: {nc} for frames 2–57",
        "≤ ncurses",
        nuestro <= nc,
        puerta=True,
    )
    e = r["entrega_ms"]
    orden = r["arranque_orden_ms"]
    if orden is None:
        arranque_orden = "the flush before the command reached this reader after it started"
    else:
        arranque_orden = f"the command's clock {orden:.2f} ms after the flush before it"
    fila(
        f"hand-over after {banco.ideal} ticks",
        f"{banco.ideal + e / 1000:.3f} s ({e:+.1f} ms); median tick {r['tic_ms']:.3f} ms; "
        + arranque_orden,
        f"ideal: {banco.ideal} s",
        f"within {o['entrega_ms']:.0f} ms",
        abs(e) <= o["entrega_ms"],
    )
    if w is not None:
        fila(
            f"hand-over after {banco.ideal} ticks under Wine (`--wine`)",
            f"{banco.ideal + w['entrega_ms'] / 1000:.3f} s ({w['entrega_ms']:+.1f} ms), to "
            f"shutdown.exe's record through Wine's cmd.exe; the last of {w['tics']} ticks "
            f"{w['ultimo_tic_ms']:+.1f} ms from its moment; median tick {w['tic_ms']:.3f} ms; "
            f"timer: {w['temporizador']}",
            f"Linux, same run: {e:+.1f} ms",
            "reported",
            True,
        )
    arranque, printf, minimo = a["durmar"][0], a["printf"][0], a["minimo"][0]
    fila(
        "start-up",
        f"{arranque:.2f} ms (median of {banco.muestras_arranque})",
        f"printf: {printf:.2f} ms; minimal C++ program: {minimo:.2f} ms",
        f"≤ {o['arranque_ms']:.0f} ms",
        arranque <= o["arranque_ms"],
    )
    memoria, sleep, memoria_minimo = r["memoria"], r["memoria_base"], a["minimo"][1]
    fila(
        "memory",
        f"{memoria / 1024:.2f} MiB (own high-water mark {r['vmhwm'] / 1024:.2f} MiB)",
        f"sleep: {sleep / 1024:.2f} MiB; minimal C++ program: {memoria_minimo / 1024:.2f} MiB",
        f"≤ {o['memoria_kib'] / 1024:.0f} MiB",
        max(memoria, r["vmhwm"]) <= o["memoria_kib"],
    )

    cab = ("figure", "measured", "baseline, same run", "target", "met", "kind")
    print(f"Machine: {maquina()}" + (" (quick pass)" if banco.rapido else ""))
    print()
    print("| " + " | ".join(cab) + " |")
    print("|" + "|".join("---" for _ in cab) + "|")
    for f in filas:
        print("| " + " | ".join(f) + " |")
    print()
    print(
        f"Start-up above printf: {minimo - printf:+.2f} ms loading the C++ library and starting "
        f"its runtime (the minimal C++ program), {arranque - minimo:+.2f} ms the program's own "
        f"set-up and its first picture ({r['intro'][0]} bytes)."
    )
    print(
        f"Memory above sleep: {(memoria_minimo - sleep) / 1024:+.2f} MiB loading the C++ "
        f"library (the minimal C++ program), {(memoria - memoria_minimo) / 1024:+.2f} MiB more "
        f"for the program. Resident on the menu, program / minimal C++ program: "
        + "; ".join(
            f"{que} {r['origen'][clave] / 1024:.2f} / {a['minimo'][2][clave] / 1024:.2f} MiB"
            for clave, que in (
                ("bibliotecas", "shared libraries' pages"),
                ("propio", "own file"),
                ("anonima", "heap, stack and the rest"),
            )
        )
        + "."
    )
    return all(f[4] == "yes" for f in filas if f[5] == "gate")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=str(RAIZ / "build-bench"), help="the build directory")
    ap.add_argument("--quick", action="store_true", help="a short smoke pass")
    ap.add_argument("--wine", nargs=2, metavar=("DURMAR_EXE", "HERRAMIENTAS"),
                    help="also time durmar.exe's countdown under Wine, with the windows "
                    "preset's herramientas/ (shutdown.exe, logoff.exe, temporizador.exe)")
    args = ap.parse_args()
    try:
        banco = Banco(Path(args.build).resolve(), args.quick)
    except Fallo as e:
        aviso(f"bench: {e}")
        return 2
    try:
        aviso("frames through ncurses")
        c = banco.cuadros()
        aviso("start-up")
        arranques = {
            "durmar": banco.arranque([banco.programa], "arranque"),
            "printf": banco.arranque(["/usr/bin/printf", "x"], "arranque-printf"),
            "minimo": banco.arranque([banco.h["minimo"]], "arranque-minimo", origen=True),
        }
        aviso("the run: intro, menu, countdown, hand-over, credits")
        r = banco.corrida()
        w = None
        if args.wine:
            aviso("the same countdown of durmar.exe under Wine")
            w = banco.wine(Path(args.wine[0]).resolve(), Path(args.wine[1]).resolve())
        if not tabla(banco, r, c, arranques, w):
            aviso("bench: a gate does not hold (wake-ups, bytes per tick or intro bytes)")
            return 1
        return 0
    except Fallo as e:
        aviso(f"bench: {e}")
        return 2
    finally:
        shutil.rmtree(banco.tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
