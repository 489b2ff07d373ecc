"""The real program in tmux with durmar-logind as its interpreter, against the real logind of a
Debian machine booted in a container: a shutdown handed to the Windows countdown in one run is
what that logind holds, the cancel entry of a later run leaves nothing pending, a rehearsal
run is scheduled and cancelled by that logind and leaves nothing pending either, and so is the
rehearsal that comes before a program countdown.

    /usr/bin/python3 tests/maquina/e2e_maquina.py <durmar> <durmar-cmd> <durmar-logind>
                                                  <machine folder> [--caso NAME]
    /usr/bin/python3 tests/maquina/e2e_maquina.py --listar

The program runs on this computer; its only system bus is the machine's, reached at the socket
in the machine's own folder, where the run leaves what it wrote (in e2e/). Exit status 77 when
the machine cannot be had here (as for casos_maquina.py).
"""

import json
import os
import shutil
import signal
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
AQUI = Path(__file__).resolve().parent
sys.path.insert(0, str(AQUI))
sys.path.insert(1, str(AQUI.parent / "logind"))
sys.path.insert(2, str(AQUI.parent / "e2e"))

import casos as e2e  # noqa: E402
import corredor  # noqa: E402
from bus import Vigilancia, quitar_cerrojo  # noqa: E402
from casos_logind import COMENTARIO_XP, NADA  # noqa: E402
from arnes import Caso, Fallo, en_pantalla, texto_en, vigilar  # noqa: E402
from maquina import Maquina, SinMaquina  # noqa: E402

GESTOR = ["org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager"]
SEGUNDOS = 90


def propiedad(m, nombre):
    """A Manager property as logind itself holds it, read inside the machine."""
    r = m.dentro(["busctl", "get-property", "--json=short", *GESTOR, nombre]).stdout
    dato = json.loads(r)["data"]
    return tuple(dato) if isinstance(dato, list) else dato


def comprobar_programado(m, que, antes, despues, pantalla):
    tipo, usec = propiedad(m, "ScheduledShutdown")
    if tipo != "poweroff" or not antes + SEGUNDOS - 1 <= usec / 1e6 <= despues + SEGUNDOS:
        raise Fallo(f"{que}: the machine's logind holds {(tipo, usec)}, expected poweroff "
                    f"{SEGUNDOS} s after the choice", pantalla)
    mensaje = propiedad(m, "WallMessage")
    if mensaje != COMENTARIO_XP:
        raise Fallo(f"{que}: the machine's logind holds the wall message {mensaje!r}", pantalla)


def comprobar_nada(m, que, pantalla):
    ahora = propiedad(m, "ScheduledShutdown")
    if ahora != NADA:
        raise Fallo(f"{que}: the machine's logind still holds {ahora}", pantalla)


def programar_anular_y_ensayar(c, m, logind, vigilancia):
    entorno = {"DBUS_SYSTEM_BUS_ADDRESS": m.bus,
               "PATH": f"{vigilancia.dir}:{os.environ.get('PATH', '/usr/bin:/bin')}",
               "DURMAR_VIGILANCIA": str(vigilancia.dir)}
    u = e2e.unidad_de(c, e2e.XP)

    ej = c.ejecutar(u, interprete=logind, entorno=entorno)
    e2e.confirmacion_xp(ej, SEGUNDOS)
    antes = time.time()
    ej.escribir("2")
    e2e.creditos(ej, terminal=False)
    comprobar_programado(m, "after the Windows countdown was chosen", antes, time.time(),
                         ej.ultima)

    otra = c.ejecutar(u, interprete=logind, entorno=entorno)
    e2e.menu(otra, e2e.XP)
    e2e.elegir(otra, "Down")
    otra.esperar(texto_en(30, 4, "Ya no se durmará!"), 10)
    e2e.creditos(otra, terminal=False)
    comprobar_nada(m, "after the cancel entry", otra.ultima)

    # A rehearsal's answer stays on the screen for three seconds before the credits; what
    # logind accepted is also read from logind: a cancel, which it logs only for a shutdown it
    # held, and nothing pending.
    desde = time.time() - 1
    ensayo = c.ejecutar(u, interprete=logind, entorno={**entorno, "DURMAR_ENSAYO": "1"})
    e2e.confirmacion_xp(ensayo, SEGUNDOS)
    ensayo.escribir("2")
    ensayo.esperar(en_pantalla("Se anuló al momento: no queda nada pendiente."), 10)
    if not ensayo.ultima.contiene("Ensayo (dry-poweroff)"):
        raise Fallo("the rehearsal's screen does not say what logind accepted", ensayo.ultima)
    e2e.creditos(ensayo, terminal=False)
    diario = m.dentro(["journalctl", f"--since=@{desde:.0f}", "-u", "systemd-logind", "-o",
                       "cat", "--no-pager"]).stdout
    if diario.count("System shutdown has been cancelled") != 1:
        raise Fallo(f"the machine's logind did not cancel the rehearsal once:\n{diario}",
                    ensayo.ultima)
    comprobar_nada(m, "after the rehearsal", ensayo.ultima)

    # Before a countdown of the program's own, that logind rehearses the final line: it is
    # scheduled and cancelled there once, nothing stays pending, and the count starts.
    desde = time.time() - 1
    cuenta = c.ejecutar(u, interprete=logind, entorno=entorno)
    e2e.confirmacion_xp(cuenta, 7200)
    cuenta.escribir("1")
    cuenta.esperar(texto_en(28, 5, "Quedan 7200 segundos   "), 10)
    diario = m.dentro(["journalctl", f"--since=@{desde:.0f}", "-u", "systemd-logind", "-o",
                       "cat", "--no-pager"]).stdout
    if diario.count("System shutdown has been cancelled") != 1:
        raise Fallo(f"the machine's logind did not cancel the countdown's rehearsal once:\n"
                    f"{diario}", cuenta.ultima)
    comprobar_nada(m, "during the program countdown", cuenta.ultima)
    cuenta.teclas("C-c")
    cuenta.comprobar_fin("senal 2", 10)
    comprobar_nada(m, "after Ctrl+C in the countdown", cuenta.ultima)

    corridos = {n: vigilancia.llamadas(n) for n in ("shutdown", "systemctl", "loginctl", "ssh")}
    if any(corridos.values()):
        raise Fallo(f"tools that must never run were run: {corridos}")


def principal():
    args = corredor.argumentos(__doc__.splitlines()[0], ["durmar", "durmar_cmd", "durmar_logind"],
                               ["programar_anular_y_ensayar"])
    programa, sustituto, logind = args.programas
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # so the machine and tmux are stopped
    try:
        m = Maquina(args.carpeta, [])
    except SinMaquina as s:
        return corredor.omitir(s)

    def uno(nombre):
        carpeta = args.carpeta / "e2e"
        if carpeta.exists():
            shutil.rmtree(carpeta)
        carpeta.mkdir(parents=True)
        vigilar(carpeta, conservar=True)
        c = Caso(nombre, carpeta, programa, sustituto)
        try:
            with m:
                try:
                    programar_anular_y_ensayar(c, m, logind, Vigilancia(carpeta / "vig"))
                finally:
                    m.dentro(["busctl", "call", *GESTOR, "CancelScheduledShutdown"],
                             comprobar=False)
                    quitar_cerrojo(m.bus)
        finally:
            c.cerrar()

    return corredor.correr_todos(args.elegidos, uno, Fallo)


if __name__ == "__main__":
    sys.exit(principal())
