"""durmar-logind against the real systemd-logind, polkit and sshd of a booted Debian machine.

    /usr/bin/python3 tests/maquina/casos_maquina.py <durmar-logind> <folder> [--caso NAME]...
    /usr/bin/python3 tests/maquina/casos_maquina.py --listar

One boot for all the cases (or those named), run one after another; each leaves nothing pending.
Local cases run inside the machine (its namespaces), as root or as its users; remote ones run
here, with the machine's sshd reached by an ssh of the test's own configuration, and with a
system bus address that is a dead socket of the machine's folder, so this computer's own bus is
never reached. Exit status 77, saying why, when the machine cannot be had here (not root, an
unprivileged container, no Debian mirror to make its root file system from).
"""

import os
import re
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(1, str(Path(__file__).resolve().parent.parent / "logind"))
sys.path.insert(2, str(Path(__file__).resolve().parent.parent / "e2e"))
import corredor  # noqa: E402
from bus import nombre_de_cerrojo, quitar_cerrojo  # noqa: E402
from maquina import Maquina, SinMaquina  # noqa: E402

LOGIND = "/opt/durmar/durmar-logind"
GESTOR = ["org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager"]
NADA = ("", 2**64 - 1)
CASOS = {}


def caso(f):
    CASOS[f.__name__] = f
    return f


class Fallo(Exception):
    pass


class Corrida:
    def __init__(self, r):
        self.codigo, self.salida, self.error = r.returncode, r.stdout, r.stderr

    @property
    def texto(self):
        return self.salida + self.error

    def __str__(self):
        return f"exit {self.codigo}, stdout {self.salida!r}, stderr {self.error!r}"


def esperar(r, codigo, *dice):
    if r.codigo != codigo % 256:
        raise Fallo(f"expected exit {codigo % 256} ({codigo}): {r}")
    for palabras in dice:
        if palabras not in r.texto:
            raise Fallo(f"{palabras!r} not in what it printed: {r}")


class Prueba:
    def __init__(self, m, ssh):
        self.m, self.ssh = m, ssh

    def local(self, linea, usuario=None, ensayo=False):
        """durmar-logind inside the machine: as root, or as a user outside any session."""
        entorno = ["DURMAR_ENSAYO=1"] if ensayo else []
        persona = [] if usuario is None else [
            "setpriv", f"--reuid={usuario}", f"--regid={usuario}", "--init-groups"]
        return Corrida(self.m.dentro(["env", *entorno, *persona, LOGIND, "/c", linea],
                                     comprobar=False))

    def su(self, usuario, orden, seat0=False):
        """A command in a login session of usuario (su -l), on seat0 when asked."""
        antes = ["env", "XDG_SEAT=seat0"] if seat0 else []
        return Corrida(self.m.dentro([*antes, "su", "-l", usuario, "-c", orden],
                                     comprobar=False))

    def remoto(self, linea, ensayo=False):
        """durmar-logind here, its ssh the test's own; the local bus a dead socket."""
        muerto = f"unix:path={self.m.dir_bus}/no-hay-nadie"
        assert not self.m.es_su_bus(muerto) and muerto.startswith(f"unix:path={self.m.dir_bus}/")
        entorno = {"PATH": f"{self.ssh}:/usr/bin:/bin", "HOME": str(self.ssh), "LANG": "C.UTF-8",
                   "DBUS_SYSTEM_BUS_ADDRESS": muerto}
        if ensayo:
            entorno["DURMAR_ENSAYO"] = "1"
        try:
            return Corrida(subprocess.run([self.logind, "/c", linea], capture_output=True,
                                          text=True, env=entorno, stdin=subprocess.DEVNULL,
                                          timeout=60))
        finally:
            for host in re.findall(r"[/\\]m\s+\\*([\w.-]+)", linea):
                quitar_cerrojo(f"ssh:{host}")

    def programado(self):
        r = self.m.dentro(["busctl", "get-property", *GESTOR, "ScheduledShutdown"]).stdout
        tipo, usec = re.fullmatch(r'\(st\) "(.*)" (\d+)\s*', r).groups()
        return tipo, int(usec)

    def anular_todo(self):
        self.m.dentro(["busctl", "call", *GESTOR, "CancelScheduledShutdown"])

    def diario(self, desde):
        return self.m.dentro(["journalctl", f"--since=@{desde:.0f}", "-o", "cat",
                              "--no-pager"]).stdout

    def pendiente(self, tipo, segundos, desde):
        t, usec = self.programado()
        if t != tipo or abs(usec / 1e6 - (desde + segundos)) > 5:
            raise Fallo(f"logind holds {(t, usec)}, expected {tipo} about {segundos} s on")

    def aviso(self):
        return tuple(self.m.dentro(["busctl", "get-property", *GESTOR, nombre]).stdout.strip()
                     for nombre in ("WallMessage", "EnableWallMessages"))

    def hora(self):
        """The machine's wall clock as its own timedated reports it, in microseconds."""
        r = self.m.dentro(["busctl", "get-property", "org.freedesktop.timedate1",
                           "/org/freedesktop/timedate1", "org.freedesktop.timedate1",
                           "TimeUSec"]).stdout
        return int(re.fullmatch(r"t (\d+)\s*", r).group(1))

    def nada_pendiente(self):
        if self.programado() != NADA:
            raise Fallo(f"logind still holds {self.programado()}")


class Terminal:
    """A login over the machine's sshd with a terminal of its own (so in utmp), and what it
    shows, read as it comes; each text waited for comes after the one before it."""

    def __init__(self, ssh, host, m):
        self.ssh, self.host, self.m = ssh, host, m
        self.visto = b""
        self.leido = 0  # where the next text waited for may start

    def __enter__(self):
        entorno = {"PATH": f"{self.ssh}:/usr/bin:/bin", "HOME": str(self.ssh), "LANG": "C.UTF-8"}
        self.proceso = subprocess.Popen(["ssh", "-tt", self.host, "exec sleep 120"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, env=entorno)
        os.set_blocking(self.proceso.stdout.fileno(), False)
        limite = time.monotonic() + 10
        while "pts/" not in self.m.dentro(["who"]).stdout:
            if time.monotonic() > limite or self.proceso.poll() is not None:
                raise Fallo(f"no login with a terminal over ssh: {self._leer()!r}")
            time.sleep(0.1)
        return self

    def _leer(self):
        trozo = self.proceso.stdout.read()
        self.visto += trozo or b""
        return self.visto.decode(errors="replace")

    def esperar(self, texto, segundos=10):
        limite = time.monotonic() + segundos
        while (donde := self._leer().find(texto, self.leido)) < 0:
            if time.monotonic() > limite:
                raise Fallo(f"{texto!r} not shown within {segundos} s after what was seen "
                            f"before; the terminal shows {self.visto.decode(errors='replace')!r}")
            time.sleep(0.1)
        self.leido = donde + len(texto)

    def __exit__(self, *_):
        self.proceso.kill()
        self.proceso.wait()


# -- this computer's logind ---------------------------------------------------------------------

@caso
def programar_de_verdad_y_1190_con_lo_pendiente_intacto(p):
    desde = time.time()
    esperar(p.local('shutdown -s -f -t 600 -c "Para anularme ejecuta durmar"'), 0)
    p.pendiente("poweroff", 600, desde)
    antes = p.programado()
    esperar(p.local("shutdown /r /t 60"), 1190, "1190")
    if p.programado() != antes:
        raise Fallo(f"the pending shutdown changed: {antes} -> {p.programado()}")


@caso
def anular_0_y_despues_1116(p):
    esperar(p.local("shutdown /s /t 600"), 0)
    esperar(p.local("shutdown /a"), 0)
    p.nada_pendiente()
    esperar(p.local("shutdown -a"), 1116, "1116")


@caso
def ensayo_anunciado_y_anulado_por_logind(p):
    desde = time.time() - 1
    r = p.local('shutdown -s -t 300 -c "Ensayo de durmar"', ensayo=True)
    esperar(r, 0, "Se anuló al momento", "«Ensayo de durmar»")
    p.nada_pendiente()
    time.sleep(0.5)  # for journald to store what logind sent it
    # logind 252 writes its announcement ("The system will power off at ...") only to the
    # terminals in utmp (the case with a terminal reads it there); its journal has the cancel.
    diario = p.diario(desde)
    if "System shutdown has been cancelled" not in diario:
        raise Fallo(f"logind did not log the cancel:\n{diario}")


@caso
def ensayo_deja_el_aviso_de_logind_como_estaba(p):
    """logind keeps the wall message and its switch apart from the schedule (a cancel leaves
    them): the rehearsal puts back what it found, here neither logind's own start values."""
    p.m.dentro(["busctl", "call", *GESTOR, "SetWallMessage", "sb", "Aviso de antes", "false"])
    esperar(p.local('shutdown -s -t 300 -c "Ensayo de durmar"', ensayo=True), 0,
            "«Ensayo de durmar»", "Se anuló al momento")
    p.nada_pendiente()
    aviso = p.aviso()
    if aviso != ('s "Aviso de antes"', "b false"):
        raise Fallo(f"logind's notice after the rehearsal is {aviso}")


@caso
def ensayo_y_logind_reiniciado_no_apaga(p):
    desde = time.time() - 1
    esperar(p.local("shutdown -s -t 2", ensayo=True), 0, "no queda nada pendiente")
    p.m.dentro(["systemctl", "restart", "systemd-logind"])
    time.sleep(4)  # past the rehearsal's time
    p.nada_pendiente()
    if p.m.dentro(["test", "-e", "/run/systemd/shutdown/scheduled"], comprobar=False) \
            .returncode == 0:
        raise Fallo("logind still keeps a scheduled shutdown on disk")
    diario = p.diario(desde)
    if "poweroff.target" in diario:
        raise Fallo(f"a power-off was attempted:\n{diario}")


@caso
def ocho_a_la_vez_uno_programa_y_siete_1190(p):
    """Eight runs started at the same moment, each asking for its own delay: the one that
    answers 0 is the one logind holds."""
    desde = time.time()
    plazos = [600 + 10 * i for i in range(8)]
    guion = "".join(f'(dicho=$({LOGIND} /c "shutdown /s /t {s}" 2>&1); '
                    f'echo "{s} $? $(echo $dicho)") &\n' for s in plazos) + "wait\n"
    r = p.m.dentro(["sh", "-c", guion])
    corridas = {int(s): (int(c), dicho) for s, c, dicho in
                (linea.split(" ", 2) for linea in r.stdout.splitlines())}
    ganadores = [s for s, (c, _) in corridas.items() if c == 0]
    otros = [c for c, _ in corridas.values() if c != 0]
    if sorted(corridas) != plazos or len(ganadores) != 1 or otros != [1190 % 256] * 7:
        raise Fallo(f"expected one 0 and seven 1190 among the eight: {corridas}")
    p.pendiente("poweroff", ganadores[0], desde)


@caso
def anunciados_en_la_terminal_de_un_usuario_ensayo_programar_y_anular(p):
    """logind 252 does not log its announcement in the journal; it writes it at once to every
    terminal in utmp, here the one sshd gives ana's login: a rehearsal too, then its cancel."""
    with Terminal(p.ssh, "ana-maquina", p.m) as t:
        r = p.local('shutdown -s -t 120 -c "Ensayo de durmar"', ensayo=True)
        esperar(r, 0, "Se anuló al momento")
        dicho = re.search(r"el (\d\d/\d\d/\d{4} a las \d\d:\d\d:\d\d)", r.salida).group(1)
        hora = time.strptime(dicho, "%d/%m/%Y a las %H:%M:%S")  # the machine's time is UTC
        t.esperar(f"Ensayo de durmar\r\nThe system will power off at "
                  f"{time.strftime('%a %Y-%m-%d %H:%M:%S UTC', hora)}!")
        t.esperar("System shutdown has been cancelled")
        p.nada_pendiente()

        esperar(p.local('shutdown -s -t 120 -c "Aviso de durmar"'), 0)
        _, usec = p.programado()
        hora = time.strftime("%a %Y-%m-%d %H:%M:%S UTC", time.gmtime(usec // 10**6))
        t.esperar(f"Aviso de durmar\r\nThe system will power off at {hora}!")
        esperar(p.local("shutdown -a"), 0)
        t.esperar("System shutdown has been cancelled")

@caso
def lo_que_nobody_pone_en_el_cerrojo_no_impide_programar(p):
    """/run/lock is writable by every user: a directory, a FIFO or a link that nobody puts at
    the lock's name is not used, and root's schedule goes on without it."""
    ruta = f"/run/lock/{nombre_de_cerrojo('unix:path=/run/dbus/system_bus_socket')}"
    como_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
    for plantar in (["mkdir", ruta], ["mkfifo", ruta], ["ln", "-s", "/dev/null", ruta]):
        p.m.dentro(["rm", "-rf", ruta])
        p.m.dentro([*como_nobody, *plantar])
        esperar(p.local("shutdown /s /t 600"), 0, "se siguió sin cerrojo")
        p.pendiente("poweroff", 600, time.time())
        esperar(p.local("shutdown /a"), 0)
    p.m.dentro(["rm", "-rf", ruta])


@caso
def sin_sesion_un_usuario_5_y_el_rehusado_5(p):
    esperar(p.local("shutdown /s /t 600", usuario="ana"), 5,
            "InteractiveAuthorizationRequired", "polkit")
    esperar(p.local("shutdown /s /t 600", usuario="rehusado"), 5, "AccessDenied")
    p.nada_pendiente()


@caso
def sesion_activa_de_seat0_puede_programar(p):
    esperar(p.su("ana", f"{LOGIND} /c shutdown /s /t 600", seat0=True), 0)
    p.pendiente("poweroff", 600, time.time())


@caso
def sesion_de_fondo_5(p):
    esperar(p.su("ana", f"{LOGIND} /c shutdown /s /t 600"), 5, "Acceso denegado")
    p.nada_pendiente()


@caso
def ensayo_de_cerrar_sesion_nombra_la_del_llamante(p):
    r = p.su("ana", f"DURMAR_ENSAYO=1 {LOGIND} /c logoff; echo id=$XDG_SESSION_ID")
    esperar(r, 0)
    sesion = re.search(r"id=(\S+)", r.salida)
    if not sesion or f"se cerraría la sesión {sesion.group(1)}." not in r.salida:
        raise Fallo(f"the rehearsal does not name the caller's session: {r}")


@caso
def sin_sesion_desde_un_servicio(p):
    r = Corrida(p.m.dentro(["systemd-run", "--wait", "--pipe", "--quiet", "-p", "User=ana",
                            LOGIND, "/c", "logoff"], comprobar=False))
    esperar(r, 1, "No hay ninguna sesión que cerrar", "NoSessionForPID")


@caso
def cerrar_sesion_de_verdad_acaba_la_del_llamante(p):
    r = p.su("ana", f"echo id=$XDG_SESSION_ID; {LOGIND} /c logoff; sleep 10")
    sesion = re.search(r"id=(\S+)", r.salida)
    if not sesion:
        raise Fallo(f"no session: {r}")
    limite = time.time() + 10
    while time.time() < limite:
        estado = p.m.dentro(["loginctl", "show-session", sesion.group(1), "-p", "State"],
                            comprobar=False)
        if estado.returncode != 0 or "closing" in estado.stdout:
            return
        time.sleep(0.2)
    raise Fallo(f"the session {sesion.group(1)} was not ended: {r}")


# -- another computer, over the real sshd -------------------------------------------------------

@caso
def remoto_programar_anular_y_ensayar_como_root(p):
    desde = time.time()
    esperar(p.remoto('shutdown -s -f -t 120 -m \\\\maquina -c "Apagado remoto"'), 0)
    p.pendiente("poweroff", 120, desde)
    esperar(p.remoto("shutdown /s /t 60 /m maquina"), 1190)
    esperar(p.remoto("shutdown /a /m maquina"), 0)
    p.nada_pendiente()
    esperar(p.remoto("shutdown /a /m maquina"), 1116)
    esperar(p.remoto("shutdown /s /t 60 /m maquina", ensayo=True), 0, "Se anuló al momento")
    p.nada_pendiente()


@caso
def remoto_plazo_por_la_hora_del_timedated_de_la_maquina(p):
    """The deadline is N seconds from the machine's own time, read from its timedated over the
    same ssh connection (this computer's clock cannot be told apart here: the container shares
    it, so the mock moves the remote clock)."""
    antes = p.hora()
    r = p.remoto("shutdown /s /t 300 /m maquina")
    despues = p.hora()
    esperar(r, 0, "se apagará en 300 segundos.")
    if "reloj de este equipo" in r.texto or "hora de" in r.texto:
        raise Fallo(f"the machine's time was not read: {r}")
    tipo, usec = p.programado()
    if tipo != "poweroff" or not antes + 300 * 10**6 <= usec <= despues + 300 * 10**6:
        raise Fallo(f"logind holds {(tipo, usec)}, not 300 s after the machine's time, "
                    f"between {antes} and {despues}")


@caso
def remoto_usuario_retado_5_y_rehusado_5(p):
    esperar(p.remoto("shutdown /s /t 60 /m ana-maquina"), 5, "InteractiveAuthorizationRequired")
    esperar(p.remoto("shutdown /s /t 60 /m rehusado-maquina"), 5, "AccessDenied")
    p.nada_pendiente()


@caso
def remoto_inalcanzable_y_clave_cambiada_53_sin_preguntar(p):
    inicio = time.time()
    esperar(p.remoto("shutdown /s /t 60 /m muerta"), 53, "(53)")
    esperar(p.remoto("shutdown /a /m cambiada"), 53, "(53)")
    if time.time() - inicio > 25:
        raise Fallo("the failed connections took too long")


def principal():
    args = corredor.argumentos(__doc__.splitlines()[0], ["durmar_logind"], list(CASOS))
    logind, carpeta = args.programas[0], args.carpeta
    try:
        m = Maquina(carpeta, [logind])
    except SinMaquina as s:
        return corredor.omitir(s)
    inicio = time.monotonic()
    with m:
        print(f"the machine is up in {time.monotonic() - inicio:.1f} s")
        p = Prueba(m, m.preparar_ssh(carpeta / "ssh"))
        p.logind = logind

        def uno(nombre):
            try:
                CASOS[nombre](p)
            finally:
                p.anular_todo()

        return corredor.correr_todos(args.elegidos, uno,
                                     (Fallo, RuntimeError, subprocess.TimeoutExpired))


if __name__ == "__main__":
    import signal
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(principal())
