"""durmar-logind against a mock logind on a private bus, one case per run of this script.

    /usr/bin/python3 tests/logind/casos_logind.py <durmar-logind> <folder> [--caso NAME]...
    /usr/bin/python3 tests/logind/casos_logind.py --listar

Each case gets its own dbus-daemon and mock in its own folder under <folder>, runs one command
line (after an optional earlier one that sets the scene) and checks the exit code, the calls the
mock received, the scheduled shutdown left behind, and that nothing but the fake ssh was ever
run.
"""

import os
import shutil
import signal
import subprocess
import sys
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Optional

sys.dont_write_bytecode = True  # keep the source tree clean

# The program's own command lines come from the one copy the suites share.
sys.path.insert(1, str(Path(__file__).resolve().parent.parent / "e2e"))
import corredor  # noqa: E402
import ordenes  # noqa: E402

COMENTARIO_XP = ordenes.COMENTARIO_XP


def xp_local(t):
    return ordenes.programada_local(ordenes.XP, t)


def vista_local(t):
    return ordenes.programada_local(ordenes.VISTA, t)


def xp_remoto(t, host):
    return ordenes.programada_remota(ordenes.XP, host, t)


def vista_final_remoto(host):
    return ordenes.final_remota(ordenes.VISTA, host)


DENEGADO = "org.freedesktop.DBus.Error.AccessDenied"
ARGUMENTOS = "org.freedesktop.DBus.Error.InvalidArgs"
SIN_PERMISO = "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"
ENSAYO = {"DURMAR_ENSAYO": "1"}
NADA = ("", 2**64 - 1)  # what logind holds with nothing pending


def ssh_hacia(host):
    return ["-xT", "-oBatchMode=yes", "-oConnectTimeout=10", "--", host, "systemd-stdio-bridge"]


class Plazo:
    """A deadline N seconds after the run by the clock of logind's computer, in microseconds:
    within 1 s of that clock's now + N, and never later than the run's end + N. That clock runs
    `desfase` seconds ahead of this one."""

    def __init__(self, segundos, desfase=0):
        self.segundos = segundos
        self.desfase = desfase

    def coincide(self, usec, r):
        if not isinstance(usec, int):
            return False
        plazo = usec / 1e6 - self.desfase
        return abs(plazo - (r.inicio + self.segundos)) <= 1 and plazo <= r.fin + self.segundos

    def __repr__(self):
        return f"<now{self.desfase:+} + {self.segundos} s>"


SIN_CAMBIO = object()  # the scheduled shutdown stays what the scene left


class Fallo(Exception):
    """What a case found wrong, one line a finding."""


@dataclass
class Caso:
    nombre: str
    linea: object  # the command line after /c, or a list: the whole of the arguments
    codigo: int  # Windows' code; a POSIX exit status carries its low 8 bits
    llamadas: list  # every Manager call the mock is to receive, in order
    programado: object = NADA  # ScheduledShutdown afterwards
    previa: Optional[str] = None  # an earlier run that sets the scene
    rehusar: dict = field(default_factory=dict)  # method -> D-Bus error the mock raises
    rehusar_tras: dict = field(default_factory=dict)  # method -> (error, calls that act first)
    sesion: Optional[str] = None  # the caller's session in the mock
    entorno: dict = field(default_factory=dict)
    ssh: Optional[list] = None  # the hosts ssh is started for; None: ssh never starts
    local_muerto: bool = False  # the local system bus is a dead socket
    con_logind: bool = True
    dice: Optional[str] = None  # words the run prints
    despues: Optional[Callable] = None  # a last check on the bus
    retrasar: dict = field(default_factory=dict)  # method -> seconds the mock keeps silent first
    mudo: bool = False  # the local system bus takes the connection and never answers
    a_la_vez: int = 1  # runs of the line started at the same moment; one of them answers codigo
    otros: int = 0  # what each of the others answers
    segundos: Optional[float] = None  # the run must end within this long
    aviso_previo: Optional[tuple] = None  # (WallMessage, EnableWallMessages) before; and after
    aviso_despues: Optional[tuple] = None  # after, where it is not aviso_previo
    senal: Optional[int] = None  # sent once logind is acting on ScheduleShutdown
    reloj: float = 0  # the mock computer's clock runs this many seconds ahead of this one
    hora: bool = True  # timedated is on the mock computer's bus
    cerrojo: Optional[Callable] = None  # puts something of another user's at the lock's name


def sesion_terminada(bus):
    return None if not bus.hay_sesion("c7") else "the session c7 still exists"


def sesion_intacta(bus):
    return None if bus.hay_sesion("c7") else "the rehearsal ended the session c7"


def cancela_al_releer(bus):
    """The rehearsal's cancel is the first call after the read-back of its schedule."""
    registro = [x for x in bus.registro() if not x.startswith(("Set ", "emit ", "GetAll "))]
    i = next((n for n, x in enumerate(registro) if x.startswith("ScheduleShutdown ")), None)
    siguientes = registro[i + 1:i + 3] if i is not None else []
    if (len(siguientes) != 2 or not siguientes[0].endswith("Manager.ScheduledShutdown") or
            not siguientes[1].startswith("CancelScheduledShutdown")):
        return f"after ScheduleShutdown the mock got {siguientes}, not the read-back and cancel"
    return None


NADIE = 65534  # the user nobody


def como_nadie(ruta):
    os.lchown(ruta, NADIE, NADIE)


def directorio_ajeno(ruta):
    ruta.mkdir()
    como_nadie(ruta)


def fifo_ajena(ruta):
    os.mkfifo(ruta, 0o644)
    como_nadie(ruta)


def enlace_ajeno(ruta):
    ruta.symlink_to("/dev/null")
    como_nadie(ruta)


def tomar_como_nadie(ruta):
    """A process of nobody's holding the file's flock, as any user may on a file it can read."""
    p = subprocess.Popen(
        ["setpriv", f"--reuid={NADIE}", f"--regid={NADIE}", "--clear-groups",
         sys.executable, "-c", "import fcntl, sys, time\nf = open(sys.argv[1])\n"
         "fcntl.flock(f, fcntl.LOCK_EX)\nprint('tomado', flush=True)\ntime.sleep(60)",
         str(ruta)], stdout=subprocess.PIPE, text=True)
    if p.stdout.readline().strip() != "tomado":
        p.kill()
        raise RuntimeError(f"nobody could not take the flock of {ruta}")
    return p


def archivo_ajeno_tomado(ruta):
    ruta.write_text("")
    como_nadie(ruta)
    return tomar_como_nadie(ruta)


def archivo_de_root_tomado_por_nadie(ruta):
    ruta.write_text("")
    ruta.chmod(0o644)  # as durmar-logind makes it: every user may open it to lock
    return tomar_como_nadie(ruta)


def programar_sin_cerrojo(nombre, plantar, segundos):
    return Caso(nombre, xp_local(90), 0,
                [("SetWallMessage", [COMENTARIO_XP, True]),
                 ("ScheduleShutdown", ["poweroff", Plazo(90)])],
                ("poweroff", Plazo(90)), cerrojo=plantar, dice="se siguió sin cerrojo",
                segundos=segundos)


def ensayo_con_senal(nombre, senal):
    return Caso(nombre, xp_local(15), -senal,
                [("SetWallMessage", [COMENTARIO_XP, True]),
                 ("ScheduleShutdown", ["dry-poweroff", Plazo(15)]),
                 ("CancelScheduledShutdown", []), ("SetWallMessage", ["Aviso de antes", False])],
                NADA, entorno=ENSAYO, retrasar={"ScheduleShutdown": 2}, senal=senal,
                aviso_previo=("Aviso de antes", False), segundos=6)


CASOS = [
    # Scheduling, in both dialects and in rehearsal.
    Caso("programar_xp", xp_local(90), 0,
         [("SetWallMessage", [COMENTARIO_XP, True]), ("ScheduleShutdown", ["poweroff", Plazo(90)])],
         ("poweroff", Plazo(90))),
    Caso("programar_vista", vista_local(600), 0,
         [("SetWallMessage", [
             "Para anular ejecuta durmar y selecciona anular apagado.Qdan 600seg", True]),
          ("ScheduleShutdown", ["poweroff", Plazo(600)])],
         ("poweroff", Plazo(600))),
    # A rehearsal is scheduled, read back and cancelled at once: nothing stays pending.
    # The notice logind had before is put back: a rehearsal leaves nothing of its own.
    Caso("programar_ensayo", xp_local(15), 0,
         [("SetWallMessage", [COMENTARIO_XP, True]),
          ("ScheduleShutdown", ["dry-poweroff", Plazo(15)]), ("CancelScheduledShutdown", []),
          ("SetWallMessage", ["Aviso de antes", False])],
         NADA, entorno=ENSAYO, dice=f"con el mensaje «{COMENTARIO_XP}»",
         aviso_previo=("Aviso de antes", False), despues=cancela_al_releer),
    # A signal that would end the run waits until the rehearsal is cancelled, then ends it.
    ensayo_con_senal("ensayo_sigterm_mientras_logind_programa_se_anula", signal.SIGTERM),
    ensayo_con_senal("ensayo_ctrl_c_mientras_logind_programa_se_anula", signal.SIGINT),
    ensayo_con_senal("ensayo_sighup_mientras_logind_programa_se_anula", signal.SIGHUP),
    # Nothing was pending before and the outcome is unknown: the cancel tells, and undoes it.
    Caso("ensayo_sin_respuesta_ni_al_releer_se_anula", xp_local(15), 0,
         [("SetWallMessage", [COMENTARIO_XP, True]),
          ("ScheduleShutdown", ["dry-poweroff", Plazo(15)]), ("CancelScheduledShutdown", []),
          ("SetWallMessage", ["", True])],
         NADA, entorno=ENSAYO, retrasar={"ScheduleShutdown": 12}, aviso_previo=("", True),
         dice="se anuló: no queda nada pendiente", segundos=16),
    Caso("ensayo_rehusado_sin_respuesta_no_se_programo", xp_local(15), 1,
         [("SetWallMessage", [COMENTARIO_XP, True]),
          ("ScheduleShutdown", ["dry-poweroff", Plazo(15)]), ("CancelScheduledShutdown", []),
          ("SetWallMessage", ["", True])],
         NADA, entorno=ENSAYO, retrasar={"ScheduleShutdown": 12}, aviso_previo=("", True),
         rehusar={"ScheduleShutdown": SIN_PERMISO}, dice="no se programó", segundos=16),
    # Unknown, and its cancel refused: the rehearsal may be pending for real, and the run says so.
    Caso("ensayo_incierto_sin_poder_anular_lo_advierte", xp_local(15), 1,
         [("SetWallMessage", [COMENTARIO_XP, True]),
          ("ScheduleShutdown", ["dry-poweroff", Plazo(15)]), ("CancelScheduledShutdown", [])],
         ("poweroff", Plazo(15)), entorno=ENSAYO, retrasar={"ScheduleShutdown": 12},
         rehusar={"CancelScheduledShutdown": DENEGADO}, dice="tampoco se pudo anular",
         segundos=16),
    # The connection lost on the rehearsal's cancel: said as lost, with the warning.
    Caso("ensayo_conexion_perdida_al_anular_lo_advierte",
         xp_remoto(120, "cae-en-CancelScheduledShutdown"), 1,
         [("SetWallMessage", ["Se ha programado un apagado remoto", True]),
          ("ScheduleShutdown", ["dry-poweroff", Plazo(120)]), ("CancelScheduledShutdown", [])],
         NADA, entorno=ENSAYO, ssh=["cae-en-CancelScheduledShutdown"], local_muerto=True,
         retrasar={"CancelScheduledShutdown": 2},
         dice="Se perdió la conexión con el logind de cae-en-CancelScheduledShutdown al anular "
              "el ensayo", segundos=8),
    Caso("ensayo_con_otro_pendiente_1190", xp_local(15), 1190, [], SIN_CAMBIO,
         previa=vista_local(300), entorno=ENSAYO),
    Caso("ensayo_que_no_se_puede_anular_lo_dice", "shutdown -r -t 60", 1,
         [("SetWallMessage", ["", True]), ("ScheduleShutdown", ["dry-reboot", Plazo(60)]),
          ("CancelScheduledShutdown", [])],
         ("reboot", Plazo(60)), entorno=ENSAYO, rehusar={"CancelScheduledShutdown": DENEGADO},
         dice="¡Atención!"),
    Caso("programar_sin_tiempo_son_30_s", "shutdown /s", 0,
         [("SetWallMessage", ["", True]), ("ScheduleShutdown", ["poweroff", Plazo(30)])],
         ("poweroff", Plazo(30))),
    # A deadline already past is carried out at once: nothing stays pending.
    Caso("programar_tiempo_cero", "shutdown -s -t 0", 0,
         [("SetWallMessage", ["", True]), ("ScheduleShutdown", ["poweroff", Plazo(0)])],
         NADA),
    Caso("reiniciar", "shutdown /r /t 45", 0,
         [("SetWallMessage", ["", True]), ("ScheduleShutdown", ["reboot", Plazo(45)])],
         ("reboot", Plazo(45))),
    Caso("ya_programado_1190", xp_local(60), 1190, [], SIN_CAMBIO,
         previa=vista_local(300)),
    Caso("mensaje_rehusado_no_impide_programar", xp_local(90), 0,
         [("SetWallMessage", [COMENTARIO_XP, True]), ("ScheduleShutdown", ["poweroff", Plazo(90)])],
         ("poweroff", Plazo(90)), rehusar={"SetWallMessage": DENEGADO}),
    # An argument logind will not take is Windows' bad parameter; the notice is put back.
    Caso("programar_argumento_rehusado_87", xp_local(90), 87,
         [("SetWallMessage", [COMENTARIO_XP, True]), ("ScheduleShutdown", ["poweroff", Plazo(90)]),
          ("SetWallMessage", ["Aviso de antes", True])],
         NADA, rehusar={"ScheduleShutdown": ARGUMENTOS}, dice="no acepta programar el apagado",
         aviso_previo=("Aviso de antes", True)),
    # A notice that cannot be put back is said, with the words logind had.
    Caso("aviso_que_no_se_puede_devolver_lo_dice", xp_local(90), 5,
         [("SetWallMessage", [COMENTARIO_XP, True]), ("ScheduleShutdown", ["poweroff", Plazo(90)]),
          ("SetWallMessage", ["Aviso de antes", True])],
         NADA, rehusar={"ScheduleShutdown": SIN_PERMISO},
         rehusar_tras={"SetWallMessage": (DENEGADO, 1)}, aviso_previo=("Aviso de antes", True),
         aviso_despues=(COMENTARIO_XP, True),
         dice="no se pudo devolver a logind el mensaje de aviso que tenía («Aviso de antes»)"),
    Caso("programar_rehusado_por_polkit_5", vista_local(90), 5,
         [("SetWallMessage", [
             "Para anular ejecuta durmar y selecciona anular apagado.Qdan 90seg", True]),
          ("ScheduleShutdown", ["poweroff", Plazo(90)]),
          ("SetWallMessage", ["Aviso de antes", True])],
         NADA, rehusar={"ScheduleShutdown": SIN_PERMISO}, dice="Acceso denegado",
         aviso_previo=("Aviso de antes", True)),

    # Waits that end: logind acting but answering too late is read back, not assumed.
    Caso("respuesta_perdida_tras_programar_es_0", xp_local(90), 0,
         [("SetWallMessage", [COMENTARIO_XP, True]), ("ScheduleShutdown", ["poweroff", Plazo(90)])],
         ("poweroff", Plazo(90)), retrasar={"ScheduleShutdown": 7}, dice="quedó programado",
         segundos=12),
    Caso("respuesta_tardia_de_un_rechazo_no_programa", xp_local(90), 1,
         [("SetWallMessage", [COMENTARIO_XP, True]), ("ScheduleShutdown", ["poweroff", Plazo(90)]),
          ("SetWallMessage", ["", False])],
         NADA, retrasar={"ScheduleShutdown": 7}, rehusar={"ScheduleShutdown": SIN_PERMISO},
         dice="no se programó", segundos=12, aviso_previo=("", False)),
    Caso("sin_respuesta_ni_al_releer_no_se_sabe", xp_local(90), 1,
         [("SetWallMessage", [COMENTARIO_XP, True]), ("ScheduleShutdown", ["poweroff", Plazo(90)])],
         ("poweroff", Plazo(90)), retrasar={"ScheduleShutdown": 12}, dice="No se sabe",
         segundos=12),
    # The connection lost with the reply: a new one reads back what logind did.
    Caso("conexion_perdida_al_programar_se_relee_por_otra", xp_remoto(120, "cae-en-ScheduleShutdown"),
         0, [("SetWallMessage", ["Se ha programado un apagado remoto", True]),
             ("ScheduleShutdown", ["poweroff", Plazo(120)])],
         ("poweroff", Plazo(120)), ssh=["cae-en-ScheduleShutdown"] * 2, local_muerto=True,
         retrasar={"ScheduleShutdown": 2}, dice="pero el apagado quedó programado",
         segundos=8),
    Caso("bus_que_nunca_responde", xp_local(90), 1, [], NADA, mudo=True,
         dice="no hubo respuesta en 5 s", segundos=8),
    Caso("ocho_a_la_vez_uno_programa", xp_local(300), 0,
         [("SetWallMessage", [COMENTARIO_XP, True]),
          ("ScheduleShutdown", ["poweroff", Plazo(300)])],
         ("poweroff", Plazo(300)), a_la_vez=8, otros=1190),

    # Another user's thing at the lock's name, or its flock held: the run goes on without it.
    programar_sin_cerrojo("cerrojo_directorio_ajeno", directorio_ajeno, 5),
    programar_sin_cerrojo("cerrojo_fifo_ajena", fifo_ajena, 5),
    programar_sin_cerrojo("cerrojo_enlace_ajeno", enlace_ajeno, 5),
    programar_sin_cerrojo("cerrojo_archivo_ajeno_tomado_no_se_espera", archivo_ajeno_tomado, 5),
    programar_sin_cerrojo("cerrojo_de_root_tomado_por_otro_se_espera_10_s",
                          archivo_de_root_tomado_por_nadie, 14),

    # Cancelling.
    Caso("anular_lo_programado_antes", ordenes.anular_local(ordenes.XP), 0, [("CancelScheduledShutdown", [])], NADA,
         previa=xp_local(300)),
    Caso("anular_sin_nada_pendiente_1116", ordenes.anular_local(ordenes.VISTA), 1116,
         [("CancelScheduledShutdown", [])], NADA),
    Caso("anular_rehusado_por_polkit_5", "shutdown /a", 5, [("CancelScheduledShutdown", [])],
         SIN_CAMBIO, previa=xp_local(300), rehusar={"CancelScheduledShutdown": DENEGADO}),
    # A cancel whose reply comes too late is read back, as a schedule is.
    Caso("anular_respuesta_tardia_nada_pendiente_0", "shutdown /a", 0,
         [("CancelScheduledShutdown", [])], NADA, previa=xp_local(300),
         retrasar={"CancelScheduledShutdown": 7}, dice="ya no queda nada pendiente", segundos=12),
    Caso("anular_rechazo_tardio_sigue_pendiente", "shutdown /a", 1,
         [("CancelScheduledShutdown", [])], SIN_CAMBIO, previa=xp_local(300),
         retrasar={"CancelScheduledShutdown": 7}, rehusar={"CancelScheduledShutdown": DENEGADO},
         dice="no se anuló", segundos=12),
    Caso("anular_sin_respuesta_ni_al_releer_no_se_sabe", "shutdown /a", 1,
         [("CancelScheduledShutdown", [])], NADA, previa=xp_local(300),
         retrasar={"CancelScheduledShutdown": 12}, dice="No se sabe si se anuló", segundos=12),

    # No bus, no logind.
    Caso("sin_bus", xp_local(90), 1, [], local_muerto=True, dice="bus del sistema"),
    Caso("sin_logind", "shutdown -a", 1, [], None, con_logind=False, dice="logind"),

    # Logging off.
    Caso("cerrar_sesion_xp", ordenes.cerrar_sesion(ordenes.XP), 0,
         [("GetSession", ["auto"]), ("TerminateSession", ["c7"])], sesion="c7",
         despues=sesion_terminada),
    Caso("cerrar_sesion_vista", ordenes.cerrar_sesion(ordenes.VISTA), 0,
         [("GetSession", ["auto"]), ("TerminateSession", ["c7"])], sesion="c7",
         despues=sesion_terminada),
    Caso("cerrar_sesion_ensayo", "logoff", 0, [("GetSession", ["auto"])], sesion="c7",
         entorno=ENSAYO, dice="c7", despues=sesion_intacta),
    Caso("cerrar_sesion_sin_sesion", "shutdown /l /f", 1, [("GetSession", ["auto"])],
         dice="sesión"),
    # A call logind never answers is given up at its bound, and said.
    Caso("cerrar_sesion_sin_respuesta_se_deja_de_esperar", "logoff", 1, [("GetSession", ["auto"])],
         sesion="c7", retrasar={"GetSession": 7}, despues=sesion_intacta,
         dice="logind no respondió al buscar la sesión (no hubo respuesta en 5 s)", segundos=7),

    # Another computer, over the fake ssh; the local bus is dead, so only ssh can reach logind.
    Caso("remoto_programar_xp", xp_remoto(120, "pc-1"), 0,
         [("SetWallMessage", ["Se ha programado un apagado remoto", True]),
          ("ScheduleShutdown", ["poweroff", Plazo(120)])],
         ("poweroff", Plazo(120)), ssh=["pc-1"], local_muerto=True),
    Caso("remoto_final_vista", vista_final_remoto("192.168.1.20"), 0,
         [("SetWallMessage", ["Apagado automático remoto quedan 15 seg", True]),
          ("ScheduleShutdown", ["poweroff", Plazo(15)])],
         ("poweroff", Plazo(15)), ssh=["192.168.1.20"], local_muerto=True),
    # The deadline is by the remote's own clock, read from its timedated; where it cannot be
    # read, by this one's, and the run says so.
    Caso("remoto_reloj_11_min_adelantado", xp_remoto(600, "pc-1"), 0,
         [("SetWallMessage", ["Se ha programado un apagado remoto", True]),
          ("ScheduleShutdown", ["poweroff", Plazo(600, 660)])],
         ("poweroff", Plazo(600, 660)), ssh=["pc-1"], local_muerto=True, reloj=660),
    Caso("remoto_final_reloj_20_s_adelantado", vista_final_remoto("pc-1"), 0,
         [("SetWallMessage", ["Apagado automático remoto quedan 15 seg", True]),
          ("ScheduleShutdown", ["poweroff", Plazo(15, 20)])],
         ("poweroff", Plazo(15, 20)), ssh=["pc-1"], local_muerto=True, reloj=20),
    Caso("remoto_reloj_una_hora_atrasado", xp_remoto(120, "pc-1"), 0,
         [("SetWallMessage", ["Se ha programado un apagado remoto", True]),
          ("ScheduleShutdown", ["poweroff", Plazo(120, -3600)])],
         ("poweroff", Plazo(120, -3600)), ssh=["pc-1"], local_muerto=True, reloj=-3600),
    Caso("remoto_sin_hora_lo_dice", xp_remoto(120, "pc-1"), 0,
         [("SetWallMessage", ["Se ha programado un apagado remoto", True]),
          ("ScheduleShutdown", ["poweroff", Plazo(120)])],
         ("poweroff", Plazo(120)), ssh=["pc-1"], local_muerto=True, hora=False,
         dice="por el reloj de este equipo"),
    Caso("remoto_anular_ipv6", "shutdown -a -m \\\\fe80::1", 0, [("CancelScheduledShutdown", [])],
         NADA, previa=xp_local(300), ssh=["fe80::1"], local_muerto=True),
    Caso("remoto_ya_programado_1190", "shutdown /s /t 60 /m pc-1", 1190, [], SIN_CAMBIO,
         previa=xp_local(300), ssh=["pc-1"], local_muerto=True),
    Caso("remoto_inalcanzable_53", "shutdown /a /m inalcanzable", 53, [], NADA,
         ssh=["inalcanzable"], local_muerto=True),
    Caso("remoto_puente_mudo_53", "shutdown /s /t 60 /m mudo", 53, [], NADA,
         ssh=["mudo"], local_muerto=True, dice="no hubo respuesta en 20 s", segundos=25),
    Caso("host_rechazado_opcion_de_ssh", "shutdown /a /m -oProxyCommand=x", 87, [], NADA,
         local_muerto=True),
    Caso("host_rechazado_con_blanco", 'shutdown /s /t 60 /m "a b"', 87, [], NADA,
         local_muerto=True),
    Caso("host_rechazado_punto_y_coma", "shutdown -a -m \\\\pc;id", 87, [], NADA,
         local_muerto=True),

    # What is not a shutdown reaches no bus.
    Caso("opcion_desconocida_87", "shutdown /s /x", 87, []),
    # The help says that these orders are carried out; without /c, how to call it.
    Caso("ayuda_dice_que_se_cumple_de_verdad", "shutdown /?", 0, [],
         dice="Con durmar-logind las órdenes se cumplen de verdad, a través de logind "
              "(DURMAR_ENSAYO=1 para ensayar)."),
    Caso("sin_barra_c_dice_el_uso", ["shutdown", "-a"], 1, [],
         dice="Uso: durmar-logind /c <orden>"),
    # A log-off that would end the session at once instead of after its delay.
    Caso("cerrar_sesion_con_plazo_87", 'shutdown /l /f /t 600 /c "Hasta luego"', 87, [],
         sesion="c7", despues=sesion_intacta),
    Caso("cerrar_sesion_xp_con_plazo_87", "shutdown -l -t 315360000", 87, [], sesion="c7",
         despues=sesion_intacta),
    Caso("orden_desconocida", "format c:", 9009, []),
]


def iguales(esperado, real, r):
    if isinstance(esperado, Plazo):
        return esperado.coincide(real, r)
    if isinstance(esperado, (list, tuple)):
        return (isinstance(real, (list, tuple)) and len(esperado) == len(real) and
                all(iguales(e, x, r) for e, x in zip(esperado, real)))
    return esperado == real


def preparar(caso, bus, vigilancia, programa):
    from bus import correr
    if caso.previa:
        r = correr(bus, programa, caso.previa, vigilancia)
        if r.codigo != 0:
            return f"the scene-setting run {caso.previa!r} failed: {r}"
    # The scene's own calls come before any refusal or delay, which are the run's.
    if caso.aviso_previo:
        bus.poner_aviso(*caso.aviso_previo)
    if caso.sesion:
        bus.sesion(caso.sesion)
    for metodo, error in caso.rehusar.items():
        bus.rehusar(metodo, error)
    for metodo, (error, veces) in caso.rehusar_tras.items():
        bus.rehusar_tras(metodo, error, veces)
    for metodo, segundos in caso.retrasar.items():
        bus.retrasar(metodo, segundos)
    if caso.reloj:
        bus.reloj(caso.reloj)
    if not caso.hora:
        bus.sin_hora()
    bus.limpiar_llamadas()
    return None


def estado(codigo):
    """The exit status a run answering codigo has: its low 8 bits, or minus the signal."""
    return codigo if codigo < 0 else codigo % 256


def comprobar_codigos(caso, resultados):
    """One run answers the case's code, each of the others `otros`; the one of the code first."""
    codigo = estado(caso.codigo)
    codigos = sorted((r.codigo for r in resultados), key=lambda c: c != codigo)
    esperados = [codigo] + [estado(caso.otros)] * (caso.a_la_vez - 1)
    if codigos != esperados:
        return [f"exit statuses {codigos}, expected {esperados}"]
    return []


def comprobar(caso, bus, vigilancia, resultados, antes):
    fallos = comprobar_codigos(caso, resultados)
    r = next(x for x in resultados if x.codigo == estado(caso.codigo)) if not fallos \
        else resultados[0]
    if caso.segundos is not None and r.fin - r.inicio > caso.segundos:
        fallos.append(f"the run took {r.fin - r.inicio:.1f} s, more than {caso.segundos} s")
    if caso.codigo > 0 and not r.error.strip():
        fallos.append("a failure with nothing on standard error to say why")
    if caso.dice and caso.dice not in r.salida + r.error:
        fallos.append(f"{caso.dice!r} not in what it printed")
    if bus.mock is not None:
        llamadas = bus.llamadas()
        if not iguales(caso.llamadas, llamadas, r):
            fallos.append(f"calls received {llamadas}\n    expected {caso.llamadas}")
        esperado = antes if caso.programado is SIN_CAMBIO else caso.programado
        programado = bus.programado()
        if not iguales(list(esperado), list(programado), r):
            fallos.append(f"ScheduledShutdown is {programado}, expected {esperado}")
    aviso_despues = caso.aviso_despues or caso.aviso_previo
    if aviso_despues and bus.aviso() != aviso_despues:
        fallos.append(f"logind's notice is {bus.aviso()}, expected {aviso_despues}")
    if caso.despues:
        fallo = caso.despues(bus)
        if fallo:
            fallos.append(fallo)
    for nombre in ("shutdown", "systemctl", "loginctl"):
        if vigilancia.llamadas(nombre):
            fallos.append(f"{nombre} was run: {vigilancia.llamadas(nombre)}")
    ssh = vigilancia.llamadas("ssh")
    if ssh != [ssh_hacia(h) for h in caso.ssh or []]:
        fallos.append(f"ssh started with {ssh}, expected it for {caso.ssh or 'no host'}")
    return fallos


def ejecutar(caso, programa, carpeta):
    from bus import BusPrivado, Vigilancia, correr_a_la_vez, quitar_cerrojo, ruta_de_cerrojo
    if carpeta.exists():
        shutil.rmtree(carpeta)
    with BusPrivado(carpeta / "bus", con_logind=caso.con_logind) as bus:
        vigilancia = Vigilancia(carpeta / "vigilancia")
        if caso.con_logind:
            fallo = preparar(caso, bus, vigilancia, programa)
            if fallo:
                return [fallo]
            antes = bus.programado()
        else:
            antes = None
        direccion = f"unix:path={bus.dir_socket}/no-hay-nadie" if caso.local_muerto else None
        if caso.mudo:
            direccion = bus.bus_mudo()
        plantado = caso.cerrojo(ruta_de_cerrojo(bus.direccion)) if caso.cerrojo else None
        try:
            resultados = correr_a_la_vez(bus, programa, caso.linea, vigilancia, caso.a_la_vez,
                                         caso.entorno, direccion, senal=caso.senal)
        finally:
            if plantado:
                plantado.kill()
                plantado.wait()
        for host in caso.ssh or []:
            quitar_cerrojo(f"ssh:{host}")
        fallos = comprobar(caso, bus, vigilancia, resultados, antes)
        if fallos:
            fallos += [f"the run: {r}" for r in resultados]
        return fallos


def principal():
    args = corredor.argumentos(__doc__.splitlines()[0], ["durmar_logind"],
                               [c.nombre for c in CASOS])
    sys.path.insert(0, str(Path(__file__).resolve().parent))
    por_nombre = {c.nombre: c for c in CASOS}
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # so the bus is stopped

    def uno(nombre):
        caso = por_nombre[nombre]
        if caso.cerrojo and os.geteuid() != 0:
            raise corredor.Omitido(f"{nombre} plants another user's files, which needs root")
        fallos = ejecutar(caso, args.programas[0], args.carpeta / nombre)
        if fallos:
            raise Fallo("\n  ".join(fallos))

    return corredor.correr_todos(args.elegidos, uno, Fallo)


if __name__ == "__main__":
    sys.exit(principal())
