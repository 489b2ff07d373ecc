"""The real program in tmux with durmar-logind as its interpreter, on a private bus with the
mock logind, one flow per run of this script:
  programar_y_anular  a shutdown handed to the Windows countdown in one run is pending in
                      logind, and the cancel entry of a later run shows its closing message and
                      leaves nothing scheduled
  ensayo_ctrl_c       Ctrl+C in a rehearsal while logind acts on its schedule: the program ends
                      by SIGINT, and the rehearsal is still cancelled, the notice put back
  rechazo_antes_de_la_cuenta
                      a two-hour program countdown that polkit would refuse at its end is
                      refused at once, by a rehearsal, with no second counted
  sin_logind_antes_de_la_cuenta
                      the same with no logind to reach
  ensayo_aceptado_y_cuenta
                      a rehearsal that logind accepts leaves nothing pending and the count
                      starts; the time from the key to the first "Quedan" is printed

    /usr/bin/python3 tests/logind/e2e_logind.py <durmar> <durmar-cmd> <durmar-logind> <folder>
                                                [--caso FLOW]...
    /usr/bin/python3 tests/logind/e2e_logind.py --listar
"""

import os
import shutil
import signal
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
AQUI = Path(__file__).resolve().parent
sys.path.insert(0, str(AQUI))
sys.path.insert(1, str(AQUI.parent / "e2e"))

import casos as e2e  # noqa: E402
import corredor  # noqa: E402
from bus import BusPrivado, Vigilancia  # noqa: E402
from casos_logind import COMENTARIO_XP, DENEGADO, NADA, Plazo, iguales  # noqa: E402
from arnes import Caso, Fallo, en_pantalla, texto_en, vigilar  # noqa: E402


class Momento:
    """The wall-clock span in which a command line was run, for Plazo."""

    def __init__(self, inicio, fin):
        self.inicio, self.fin = inicio, fin


def comprobar_mock(bus, que, llamadas, programado, momento=None):
    recibidas = bus.llamadas()
    if not iguales(llamadas, recibidas, momento):
        raise Fallo(f"{que}: the mock logind received {recibidas}, expected {llamadas}")
    ahora = bus.programado()
    if not iguales(list(programado), list(ahora), momento):
        raise Fallo(f"{que}: ScheduledShutdown is {ahora}, expected {programado}")
    bus.limpiar_llamadas()


def entorno_de(bus, vigilancia, **mas):
    entorno = {
        "DBUS_SYSTEM_BUS_ADDRESS": bus.direccion,
        "PATH": f"{vigilancia.dir}:{os.environ.get('PATH', '/usr/bin:/bin')}",
        "DURMAR_VIGILANCIA": str(vigilancia.dir),
        **mas,
    }
    bus.comprobar_entorno(entorno)
    return entorno


def comprobar_vigilados(vigilancia):
    corridos = {n: vigilancia.llamadas(n) for n in ("shutdown", "systemctl", "loginctl", "ssh")}
    if any(corridos.values()):
        raise Fallo(f"tools that must never run were run: {corridos}")


def programar_y_anular(c, bus, logind, vigilancia):
    entorno = entorno_de(bus, vigilancia)
    u = e2e.unidad_de(c, e2e.XP)

    ej = c.ejecutar(u, interprete=logind, entorno=entorno)
    e2e.confirmacion_xp(ej, 90)
    antes = time.time()
    ej.escribir("2")
    e2e.creditos(ej, terminal=False)
    comprobar_mock(bus, "after the Windows countdown was chosen",
                   [("SetWallMessage", [COMENTARIO_XP, True]),
                    ("ScheduleShutdown", ["poweroff", Plazo(90)])],
                   ("poweroff", Plazo(90)), Momento(antes, time.time()))

    otra = c.ejecutar(u, interprete=logind, entorno=entorno)
    e2e.menu(otra, e2e.XP)
    e2e.elegir(otra, "Down")
    otra.esperar(texto_en(30, 4, "Ya no se durmará!"), 10)
    e2e.creditos(otra, terminal=False)
    comprobar_mock(bus, "after the cancel entry", [("CancelScheduledShutdown", [])], NADA)
    comprobar_vigilados(vigilancia)


def ensayo_ctrl_c(c, bus, logind, vigilancia):
    bus.poner_aviso("Aviso de antes", False)
    bus.retrasar("ScheduleShutdown", 2)
    bus.limpiar_llamadas()
    ej = c.ejecutar(e2e.unidad_de(c, e2e.XP), interprete=logind,
                    entorno=entorno_de(bus, vigilancia, DURMAR_ENSAYO="1"))
    e2e.confirmacion_xp(ej, 90)
    antes = time.time()
    ej.escribir("2")
    limite = time.monotonic() + 10
    while not bus.recibido("ScheduleShutdown"):
        if time.monotonic() > limite:
            raise Fallo("the rehearsal never reached logind", ej.pantalla())
        time.sleep(0.01)
    ej.teclas("C-c")
    ej.comprobar_fin("senal 2", 10)
    # durmar-logind may outlive the program by the rest of logind's delay: it ends once the
    # rehearsal is cancelled.
    limite = time.monotonic() + 10
    while bus.programado() != NADA and time.monotonic() < limite:
        time.sleep(0.1)
    comprobar_mock(bus, "after Ctrl+C during the rehearsal",
                   [("SetWallMessage", [COMENTARIO_XP, True]),
                    ("ScheduleShutdown", ["dry-poweroff", Plazo(90)]),
                    ("CancelScheduledShutdown", []),
                    ("SetWallMessage", ["Aviso de antes", False])],
                   NADA, Momento(antes, time.time()))
    if bus.aviso() != ("Aviso de antes", False):
        raise Fallo(f"logind's notice after the rehearsal is {bus.aviso()}")
    comprobar_vigilados(vigilancia)


# The rehearsal of the local final line, as logind receives it: nothing stays pending.
ENSAYO_FINAL = [("SetWallMessage", [COMENTARIO_XP, True]),
                ("ScheduleShutdown", ["dry-poweroff", Plazo(15)]),
                ("CancelScheduledShutdown", []),
                ("SetWallMessage", ["", True])]


def cuenta_del_programa(c, logind, entorno, segundos=7200):
    """An XP run up to the key that starts the program countdown; the moment it was sent."""
    ej = c.ejecutar(e2e.unidad_de(c, e2e.XP), interprete=logind, entorno=entorno)
    e2e.confirmacion_xp(ej, segundos)
    antes = time.time()
    ej.escribir("1")
    return ej, antes


def rechazo_antes(ej, antes, codigo, palabras):
    """The interpreter's words and the refusal line below them at once, as a refusal at the
    hand-over shows them, never a second counted, and the credits three seconds later."""
    aviso = f"No se pudo programar el apagado (código {codigo})"
    p = ej.esperar(en_pantalla(aviso), 10, nunca=["Quedan"])
    dichas = p.fila_de(palabras)
    if dichas is None or dichas >= p.fila_de(aviso):
        raise Fallo(f'durmar-logind\'s words ("{palabras}") should stay above the line', p)
    fin = ej.esperar(texto_en(1, 20, "Saliendo en "), e2e.FIN_MAX, nunca=["Quedan"])
    e2e.comprobar_plazo("the credits came", antes, p.instante, fin.captada, 3, p)
    e2e.creditos(ej, terminal=False)
    return p


def rechazo_antes_de_la_cuenta(c, bus, logind, vigilancia):
    bus.rehusar("ScheduleShutdown", DENEGADO)
    bus.limpiar_llamadas()
    ej, antes = cuenta_del_programa(c, logind, entorno_de(bus, vigilancia))
    rechazo_antes(ej, antes, 5, "Acceso denegado.(5)")
    comprobar_mock(bus, "after the refused rehearsal",
                   [("SetWallMessage", [COMENTARIO_XP, True]),
                    ("ScheduleShutdown", ["dry-poweroff", Plazo(15)]),
                    ("SetWallMessage", ["", True])], NADA, Momento(antes, time.time()))
    comprobar_vigilados(vigilancia)


def sin_logind_antes_de_la_cuenta(c, bus, logind, vigilancia):
    nadie = f"unix:path={bus.dir_socket}/no-hay-nadie"
    ej, antes = cuenta_del_programa(c, logind, entorno_de(bus, vigilancia,
                                                          DBUS_SYSTEM_BUS_ADDRESS=nadie))
    rechazo_antes(ej, antes, 1, "No se pudo conectar con el bus")
    comprobar_mock(bus, "with no logind reached", [], NADA)
    comprobar_vigilados(vigilancia)


def ensayo_aceptado_y_cuenta(c, bus, logind, vigilancia):
    bus.limpiar_llamadas()
    ej, antes = cuenta_del_programa(c, logind, entorno_de(bus, vigilancia))
    p = ej.esperar(texto_en(28, 5, "Quedan 7200 segundos   "), 10)
    print(f"from the key to the first count: at most {p.captada - antes:.3f} s "
          f"(the capture before it: {(p.ausente or antes) - antes:.3f} s)")
    if p.contiene("No se pudo") or p.contiene("Ensayo"):
        raise Fallo("an accepted rehearsal must show nothing", p)
    comprobar_mock(bus, "after the accepted rehearsal", ENSAYO_FINAL, NADA,
                   Momento(antes, time.time()))
    ej.teclas("C-c")
    ej.comprobar_fin("senal 2", 10)
    comprobar_mock(bus, "after Ctrl+C in the count", [], NADA)
    comprobar_vigilados(vigilancia)


FLUJOS = {f.__name__: f for f in (programar_y_anular, ensayo_ctrl_c, rechazo_antes_de_la_cuenta,
                                  sin_logind_antes_de_la_cuenta, ensayo_aceptado_y_cuenta)}


def principal():
    args = corredor.argumentos(__doc__.splitlines()[0], ["durmar", "durmar_cmd", "durmar_logind"],
                               list(FLUJOS))
    programa, sustituto, logind = args.programas
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # so the bus and tmux are stopped

    def uno(nombre):
        carpeta = args.carpeta / nombre
        if carpeta.exists():
            shutil.rmtree(carpeta)
        carpeta.mkdir(parents=True)
        vigilar(carpeta, conservar=True)
        c = Caso(nombre, carpeta, programa, sustituto)
        try:
            with BusPrivado(carpeta / "bus") as bus:
                FLUJOS[nombre](c, bus, logind, Vigilancia(carpeta / "vig"))
        finally:
            c.cerrar()

    return corredor.correr_todos(args.elegidos, uno, Fallo)


if __name__ == "__main__":
    sys.exit(principal())
