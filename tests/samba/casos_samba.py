"""durmar-logind's way to Windows PCs against a real Samba server (smbd, Samba's own net).

    /usr/bin/python3 tests/samba/casos_samba.py <durmar-logind> <folder> [--caso NAME]...
    /usr/bin/python3 tests/samba/casos_samba.py --listar

Each case has a folder under <folder> and a server of its own in a network namespace
(tests/samba/servidor.py), and runs durmar-logind inside that namespace with its own equipos
file, and a system bus address that is a dead socket of the case's folder. Exit status 77 when
the server cannot be had here (not root, Samba missing), saying why.
"""

import os
import resource
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(1, str(Path(__file__).resolve().parent.parent / "e2e"))
import cable  # noqa: E402
import corredor  # noqa: E402
import ordenes  # noqa: E402
from servidor import (CONTRASENIA, DIRECCION, NOMBRE, UID, Captura, Relevo, Servidor,  # noqa: E402
                      SinServidor)

CASOS = {}
RETRASO = 4321  # a delay no other field of a capture is likely to hold


def caso(f):
    CASOS[f.__name__] = f
    return f


class Fallo(Exception):
    pass


class Corrida:
    def __init__(self, codigo, salida, error, segundos):
        self.codigo, self.salida, self.error, self.segundos = codigo, salida, error, segundos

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


def igual(visto, esperado, que):
    if visto != esperado:
        raise Fallo(f"{que}: expected {esperado!r}, got {visto!r}")


class Prueba:
    def __init__(self, servidor, logind):
        self.s = servidor
        self.logind = logind
        self.casa = servidor.carpeta / "casa"
        (self.casa / ".config" / "durmar").mkdir(parents=True)
        self.cred = servidor.credenciales("casa/cred")

    def equipos(self, texto):
        """The case's equipos file, the user's alone whatever the umask."""
        ruta = self.casa / ".config" / "durmar" / "equipos"
        ruta.write_text(texto)
        ruta.chmod(0o600)

    def entorno(self, ensayo):
        e = {k: v for k, v in os.environ.items() if k not in ("DURMAR_ENSAYO", "XDG_CONFIG_HOME")}
        e.update(HOME=str(self.casa), LANG="C.UTF-8",
                 KRB5CCNAME=f"FILE:{self.s.carpeta}/sin-vale",
                 DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={self.s.carpeta}/sin-bus")
        if ensayo:
            e["DURMAR_ENSAYO"] = "1"
        return e

    def orden(self, linea):
        return self.s.cliente([self.logind, "/c", linea])

    def correr(self, linea, ensayo=False):
        inicio = time.monotonic()
        r = subprocess.run(self.orden(linea), capture_output=True, text=True, timeout=60,
                           env=self.entorno(ensayo), stdin=subprocess.DEVNULL)
        return Corrida(r.returncode, r.stdout, r.stderr, time.monotonic() - inicio)

    def lanzar(self, linea, preexec_fn=None, **opciones):
        """durmar-logind started on `linea`, not waited for, with the ending signals at their
        defaults (a runner in the background may have been given SIGINT ignored)."""
        def antes():
            for senal in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                signal.signal(senal, signal.SIG_DFL)
            if preexec_fn:
                preexec_fn()
        return subprocess.Popen(self.orden(linea), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=self.entorno(False), stdin=subprocess.DEVNULL,
                                preexec_fn=antes, **opciones)

    def nada_en_el_servidor(self):
        igual(self.s.llamadas(), [], "calls the server's scripts got")


def en_el_cable(captura, mensaje, segundos, forzar=1):
    """The shutdown request that carries `mensaje`, read field by field from the capture: its
    delay and force flag at their places in the call."""
    apagados = [a for _, a in cable.llamadas_en(captura.bytes(), DIRECCION) if a]
    con_el_mensaje = [a for a in apagados if a.mensaje == mensaje]
    if not con_el_mensaje:
        raise Fallo(f"no shutdown request with the message {mensaje!r} in {captura.archivo}: "
                    f"{apagados}")
    igual((con_el_mensaje[0].segundos, con_el_mensaje[0].forzar), (segundos, forzar),
          f"the delay and the force flag of {con_el_mensaje[0]}")


def llamadas_de_apagado(s):
    return [linea.split() for linea in s.llamadas()]


@caso
def programar_xp_por_direccion(p):
    p.equipos(f"# el servidor de pruebas\n{DIRECCION} windows {p.cred}\n")
    with Captura(p.s, "xp") as c:
        r = p.correr(ordenes.programada_remota(ordenes.XP, DIRECCION, RETRASO))
    esperar(r, 0, f"El equipo {DIRECCION} se apagará en {RETRASO} segundos.")
    # A restart, unforced, as durmar-cmd's dialect allows it too.
    esperar(p.correr(f'shutdown -r -t 60 -m \\\\{DIRECCION} -c "otra vez"'), 0,
            f"El equipo {DIRECCION} se reiniciará en 60 segundos.")
    igual(llamadas_de_apagado(p.s), [["shutdown", "Se_ha_programado_un_apagado_remoto", "-f"],
                                     ["shutdown", "otra_vez", "-r"]],
          "the shutdown script's arguments")
    en_el_cable(c, ordenes.COMENTARIO_REMOTO, RETRASO)


@caso
def programar_vista_por_nombre(p):
    # Listed in capitals, typed in small letters, found through the namespace's hosts file.
    p.equipos(f"{NOMBRE.upper()} windows ~/cred\n")
    with Captura(p.s, "vista") as c:
        r = p.correr(ordenes.programada_remota(ordenes.VISTA, NOMBRE, RETRASO))
        esperar(r, 0, f"El equipo {NOMBRE} se apagará en {RETRASO} segundos.")
        r = p.correr(ordenes.final_remota(ordenes.VISTA, NOMBRE))
        esperar(r, 0, "se apagará en 15 segundos")
    # Samba's %z makes every byte but letters and digits of ASCII a '_' (the two of UTF-8's "á"
    # too): the message itself, "á" included, is read on the wire below.
    igual(llamadas_de_apagado(p.s),
          [["shutdown", "Se_ha_programado_un_apagado_remoto", "-f"],
           ["shutdown", "Apagado_autom__tico_remoto_quedan_15_seg", "-f"]],
          "the shutdown script's arguments")
    en_el_cable(c, ordenes.COMENTARIO_REMOTO, RETRASO)
    en_el_cable(c, ordenes.COMENTARIO_FINAL_REMOTO, 15)


@caso
def anular_en_las_dos_familias(p):
    p.equipos(f"{DIRECCION} windows {p.cred}\n{NOMBRE} windows {p.cred}\n")
    esperar(p.correr(ordenes.anular_remota(ordenes.XP, DIRECCION)), 0,
            f"Se anuló el apagado programado de {DIRECCION}.")
    esperar(p.correr(ordenes.anular_remota(ordenes.VISTA, NOMBRE)), 0,
            f"Se anuló el apagado programado de {NOMBRE}.")
    igual(llamadas_de_apagado(p.s), [["abort"], ["abort"]], "the abort script's calls")


@caso
def contrasenia_mala(p):
    mala = p.s.credenciales("casa/mala", contrasenia="no-es-esta")
    p.equipos(f"{DIRECCION} windows {mala}\n")
    linea = ordenes.programada_remota(ordenes.XP, DIRECCION, RETRASO)
    for ensayo in (False, True):
        esperar(p.correr(linea, ensayo), 5, "Acceso denegado.(5)",
                f"{DIRECCION} no aceptó el usuario o la contraseña (NT_STATUS_LOGON_FAILURE)")
    esperar(p.correr(ordenes.anular_remota(ordenes.XP, DIRECCION)), 5, "NT_STATUS_LOGON_FAILURE")
    p.nada_en_el_servidor()


@caso
def sin_archivo_ni_vale_de_kerberos(p):
    # No ticket (KRB5CCNAME names nothing): never a password prompt, a clear 5.
    p.equipos(f"{NOMBRE} windows\n{DIRECCION} windows\n")
    esperar(p.correr(ordenes.programada_remota(ordenes.VISTA, NOMBRE, RETRASO)), 5,
            f"{NOMBRE} no acepta Kerberos al programar el apagado")
    r = p.correr(ordenes.anular_remota(ordenes.XP, DIRECCION))
    esperar(r, 5, f"No hay un vale de Kerberos con el que entrar en {DIRECCION}", "kinit")
    if "Password" in r.texto:
        raise Fallo(f"net asked for a password: {r}")
    p.nada_en_el_servidor()


@caso
def credenciales_que_otros_leen(p):
    p.cred.chmod(0o644)
    p.equipos(f"{DIRECCION} windows {p.cred}\n")
    with Captura(p.s, "legibles") as c:
        r = p.correr(ordenes.programada_remota(ordenes.XP, DIRECCION, RETRASO))
    esperar(r, 1, "No se envió nada", "(0644)", f"chmod 600 {p.cred}")
    igual(c.paquetes(), 0, "packets sent to port 445")
    p.nada_en_el_servidor()


@caso
def el_servidor_rehusa(p):
    p.equipos(f"{DIRECCION} windows {p.cred}\n")
    p.s.rehusar.touch()
    esperar(p.correr(ordenes.programada_remota(ordenes.VISTA, DIRECCION, RETRASO)), 5,
            "Acceso denegado.(5)", f"{DIRECCION} no deja programar el apagado (WERR_ACCESS_DENIED)")
    esperar(p.correr(ordenes.anular_remota(ordenes.VISTA, DIRECCION)), 5,
            f"{DIRECCION} no deja anular el apagado")
    # net tries the initshutdown pipe and then the winreg pipe, so each refused call runs the
    # script twice.
    igual([c[0] for c in llamadas_de_apagado(p.s)], ["shutdown"] * 2 + ["abort"] * 2,
          "the scripts were called (and failed)")


@caso
def nadie_escucha(p):
    p.equipos(f"127.0.0.9 windows {p.cred}\n")
    r = p.correr(ordenes.programada_remota(ordenes.XP, "127.0.0.9", RETRASO))
    esperar(r, 53, "No se ha encontrado la ruta de acceso de la red.(53)",
            "No se pudo llegar a 127.0.0.9 (NT_STATUS_CONNECTION_REFUSED)")


def quien_tiene(secreto):
    """The processes whose command line or environment hold `secreto`."""
    quienes = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        for que in ("cmdline", "environ"):
            try:
                if secreto in Path(f"/proc/{pid}/{que}").read_bytes():
                    quienes.append(f"{pid}/{que}")
            except OSError:
                pass
    return quienes


@caso
def acepta_y_nunca_responde(p):
    p.equipos(f"127.0.0.6 windows {p.cred}\n")
    mudo = subprocess.Popen(p.s.en_el_espacio([
        sys.executable, "-c",
        "import socket, time\n"
        "s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
        "s.bind(('127.0.0.6', 445)); s.listen(8); print(flush=True)\n"
        "c = [s.accept() for _ in range(8)]\ntime.sleep(120)\n"]), stdout=subprocess.PIPE)
    try:
        mudo.stdout.readline()
        inicio = time.monotonic()
        d = subprocess.Popen(p.orden(ordenes.programada_remota(ordenes.XP, "127.0.0.6", RETRASO)),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             env=p.entorno(False), stdin=subprocess.DEVNULL)
        time.sleep(3)
        en_net = subprocess.run(["pgrep", "-x", "net"], capture_output=True, text=True).stdout
        if not en_net.strip():
            raise Fallo("net is not running while the host keeps silent")
        igual(quien_tiene(CONTRASENIA.encode()), [], "processes holding the password")
        salida, error = d.communicate(timeout=40)
        r = Corrida(d.returncode, salida, error, time.monotonic() - inicio)
    finally:
        mudo.kill()
        mudo.wait()
    esperar(r, 53, "127.0.0.6 no respondió en 20 segundos al programar el apagado")
    if not 19 <= r.segundos <= 24:
        raise Fallo(f"gave up after {r.segundos:.1f} s, not within the 20 s bound")


@caso
def no_listado_va_por_ssh(p):
    p.equipos(f"{DIRECCION} windows {p.cred}\n")
    r = p.correr(ordenes.programada_remota(ordenes.XP, "127.0.0.7", RETRASO))
    esperar(r, 53, "por ssh", f"Si 127.0.0.7 es un PC con Windows, póngalo en "
            f"{p.casa}/.config/durmar/equipos con una línea «127.0.0.7 windows")
    p.nada_en_el_servidor()


@caso
def equipos_con_una_linea_mala(p):
    p.equipos(f"{DIRECCION} windows {p.cred}\n\notro mac\n")
    with Captura(p.s, "mala") as c:
        r = p.correr(ordenes.programada_remota(ordenes.XP, DIRECCION, RETRASO))
        esperar(r, 1, f"{p.casa}/.config/durmar/equipos, línea 3: forma desconocida «mac»")
        esperar(p.correr(ordenes.anular_remota(ordenes.XP, DIRECCION)), 1, "línea 3")
    igual(c.paquetes(), 0, "packets sent to port 445")
    p.nada_en_el_servidor()


@caso
def ensayo_sin_llamar_a_los_guiones(p):
    p.equipos(f"{DIRECCION} windows {p.cred}\n")
    r = p.correr(ordenes.programada_remota(ordenes.XP, DIRECCION, RETRASO), ensayo=True)
    esperar(r, 0, f"Ensayo: {DIRECCION} (Windows) respondió y aceptó sus credenciales",
            f"apagar en {RETRASO} segundos (el ", f"«{ordenes.COMENTARIO_REMOTO}»",
            "forzando el cierre")
    p.nada_en_el_servidor()
    # A rehearsed cancel is a real one.
    esperar(p.correr(ordenes.anular_remota(ordenes.XP, DIRECCION), ensayo=True), 0, "Se anuló")
    igual(llamadas_de_apagado(p.s), [["abort"]], "the abort script's calls")


def esperar_que(condicion, que, segundos=15):
    fin = time.monotonic() + segundos
    while not condicion():
        if time.monotonic() > fin:
            raise Fallo(f"{que} did not happen within {segundos} s")
        time.sleep(0.05)


def hijos(pid):
    encontrados = []
    for otro in filter(str.isdigit, os.listdir("/proc")):
        try:
            if int(Path(f"/proc/{otro}/stat").read_text().rsplit(") ", 1)[1].split()[1]) == pid:
                encontrados.append(int(otro))
        except (OSError, IndexError):
            pass
    return encontrados


def vivo(pid):
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(") ", 1)[1][0] != "Z"
    except OSError:
        return False


def terminar(d):
    salida, error = d.communicate(timeout=40)
    return Corrida(d.returncode, salida.decode(errors="replace"), error.decode(errors="replace"),
                   0)


@caso
def respuesta_perdida_tras_la_peticion(p):
    # The server carries the shutdown out and answers; the relay holds the answer back.
    p.equipos(f"127.0.0.6 windows {p.cred}\n")
    with Relevo(p.s, "127.0.0.6", "callar") as r:
        c = p.correr(ordenes.programada_remota(ordenes.XP, "127.0.0.6", RETRASO))
        peticiones = r.peticiones()
    esperar(c, 1, "No se sabe si quedó programado el apagado de 127.0.0.6: la petición salió",
            "no respondió en 20 segundos", "«shutdown -a -m \\\\127.0.0.6»")
    igual(len(peticiones), 1, "shutdown requests that went by the relay")
    igual(len(llamadas_de_apagado(p.s)), 1, "the shutdown script's calls")


@caso
def conexion_cortada_tras_la_peticion(p):
    # net tries winreg on a new connection after initshutdown fails: both requests reach the
    # server, which runs its script for each (Windows would answer the second with 1190).
    p.equipos(f"127.0.0.6 windows {p.cred}\n")
    with Relevo(p.s, "127.0.0.6", "cortar") as r:
        c = p.correr(ordenes.programada_remota(ordenes.VISTA, "127.0.0.6", RETRASO))
        esperar(c, 1, "No se sabe si quedó programado el apagado de 127.0.0.6",
                "NT_STATUS_CONNECTION_DISCONNECTED")
        a = p.correr(ordenes.anular_remota(ordenes.XP, "127.0.0.6"))
        esperar(a, 1, "No se sabe si se anuló el apagado de 127.0.0.6", "responderá 1116")
        peticiones = [linea.split()[0] for linea in r.peticiones()]
    igual(peticiones, ["initshutdown_Init", "winreg_InitiateSystemShutdown",
                       "initshutdown_Abort", "winreg_AbortSystemShutdown"], "requests sent")
    igual([c[0] for c in llamadas_de_apagado(p.s)], ["shutdown"] * 2 + ["abort"] * 2,
          "the scripts' calls")


@caso
def una_senal_a_durmar_logind_acaba_con_net(p):
    p.equipos(f"127.0.0.6 windows {p.cred}\n")
    linea = ordenes.programada_remota(ordenes.XP, "127.0.0.6", RETRASO)
    for senal in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGKILL):
        with Relevo(p.s, "127.0.0.6", "callar") as r:
            d = p.lanzar(linea)
            esperar_que(lambda: r.peticiones(), "a request through the relay")
            nets = hijos(d.pid)
            igual(len(nets), 1, "durmar-logind's children")
            inicio = time.monotonic()
            os.kill(d.pid, senal)
            c = terminar(d)
            esperar_que(lambda: not vivo(nets[0]), f"net's end after {senal.name}", 3)
        igual(d.returncode, -senal, f"how durmar-logind ended on {senal.name}")
        if time.monotonic() - inicio > 5:
            raise Fallo(f"durmar-logind took {time.monotonic() - inicio:.1f} s to end")
        if senal != signal.SIGKILL and "No se sabe si quedó programado" not in c.texto:
            raise Fallo(f"after {senal.name} the answer is not 'unknown': {c}")
    # Before anything was sent, it says so.
    mudo = subprocess.Popen(p.s.en_el_espacio([
        sys.executable, "-c",
        "import socket, time\ns = socket.socket()\ns.bind(('127.0.0.7', 445)); s.listen(8)\n"
        "print(flush=True)\nc = [s.accept() for _ in range(8)]\ntime.sleep(120)\n"]),
        stdout=subprocess.PIPE)
    try:
        mudo.stdout.readline()
        p.equipos(f"127.0.0.7 windows {p.cred}\n")
        d = p.lanzar(ordenes.programada_remota(ordenes.XP, "127.0.0.7", RETRASO))
        esperar_que(lambda: hijos(d.pid), "net's start")
        time.sleep(0.5)
        os.kill(d.pid, signal.SIGTERM)
        c = terminar(d)
    finally:
        mudo.kill()
        mudo.wait()
    igual(d.returncode, -signal.SIGTERM, "how durmar-logind ended")
    esperar(Corrida(1, c.salida, c.error, 0), 1, "recibió SIGTERM",
            "antes de que enviara nada a 127.0.0.7")


@caso
def cero_segundos_y_sin_mensaje(p):
    # net takes --timeout=0 as not given (20 s) and no --comment as its own English words.
    p.equipos(f"{DIRECCION} windows {p.cred}\n")
    with Captura(p.s, "cero") as c:
        esperar(p.correr(f"shutdown -s -t 0 -m \\\\{DIRECCION}", ensayo=True), 0,
                "apagar en 1 segundo (se pidieron 0", "No se comprobó si su cuenta tiene allí el "
                "derecho a apagar")
        esperar(p.correr(f"shutdown -s -t 0 -m \\\\{DIRECCION}"), 0,
                f"El equipo {DIRECCION} se apagará en 1 segundo (se pidieron 0")
        esperar(p.correr(f'shutdown -s -f -t 7 -m \\\\{DIRECCION} -c ""'), 0,
                f"El equipo {DIRECCION} se apagará en 7 segundos.")
    apagados = [(a.mensaje, a.segundos, a.forzar) for _, a in
                cable.llamadas_en(c.bytes(), DIRECCION) if a]
    igual(apagados, [("", 1, 0), ("", 7, 1)], "the shutdown requests on the wire")


@caso
def mensaje_que_la_llamada_no_lleva(p):
    p.equipos(f"{DIRECCION} windows {p.cred}\n")
    largo = "x" * 513
    with Captura(p.s, "mensaje") as c:
        for ensayo in (True, False):
            esperar(p.correr(f'shutdown -s -t 60 -m \\\\{DIRECCION} -c "{largo}"', ensayo), 87,
                    "El parámetro no es correcto.(87)", "513 caracteres", "512 como mucho")
            orden = p.orden(f"shutdown -s -t 60 -m \\\\{DIRECCION} -c \"a".encode()
                            + b"\xf1\"")
            r = subprocess.run(orden, capture_output=True, env=p.entorno(ensayo),
                               stdin=subprocess.DEVNULL, timeout=60)
            esperar(Corrida(r.returncode, r.stdout.decode(errors="replace"),
                            r.stderr.decode(errors="replace"), 0), 87, "no son texto UTF-8")
    igual(c.paquetes(), 0, "packets sent to port 445")
    p.nada_en_el_servidor()
    # The most Windows takes goes through whole.
    with Captura(p.s, "maximo") as c:
        esperar(p.correr(f'shutdown -s -t 60 -m \\\\{DIRECCION} -c "{"ñ" * 512}"'), 0,
                "se apagará en 60 segundos")
    en_el_cable(c, "ñ" * 512, 60, forzar=0)


@caso
def sin_core_con_la_contrasenia(p):
    # Ctrl+\ reaches the interpreter's group: with cores allowed, neither net nor durmar-logind
    # may leave one with the password in it.
    p.equipos(f"127.0.0.6 windows {p.cred}\n")
    trabajo = p.s.carpeta / "trabajo"
    trabajo.mkdir()
    sin_limite = (resource.RLIM_INFINITY, resource.RLIM_INFINITY)
    with Relevo(p.s, "127.0.0.6", "callar") as r:
        d = p.lanzar(ordenes.programada_remota(ordenes.XP, "127.0.0.6", RETRASO), cwd=trabajo,
                     start_new_session=True,
                     preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, sin_limite))
        esperar_que(lambda: r.peticiones(), "a request through the relay")
        os.killpg(d.pid, signal.SIGQUIT)
        terminar(d)
        time.sleep(1)
    igual(d.returncode, -signal.SIGQUIT, "how durmar-logind ended")
    # Both would dump into the same "core"; net's holds the password.
    igual([f.name for f in trabajo.iterdir()], [], "files left in the working folder")


@caso
def equipos_que_otros_pueden_cambiar(p):
    p.equipos(f"{DIRECCION} windows {p.cred}\n")
    equipos = p.casa / ".config" / "durmar" / "equipos"
    with Captura(p.s, "ajenos") as c:
        equipos.chmod(0o664)
        esperar(p.correr(ordenes.programada_remota(ordenes.XP, DIRECCION, RETRASO)), 1,
                f"No se usa {equipos}", "(0664) dejan que otros lo cambien",
                f"chmod go-w {equipos}", "No se envió nada")
        equipos.chmod(0o644)
        os.chown(equipos, UID, UID)
        esperar(p.correr(ordenes.anular_remota(ordenes.XP, DIRECCION)), 1,
                f"es del usuario {UID}, no suyo", "No se envió nada")
    igual(c.paquetes(), 0, "packets sent to port 445")
    p.nada_en_el_servidor()


@caso
def el_servidor_no_cuelga_de_archivos_de_etc(p):
    # A file bound over one of /etc comes loose when a new one is renamed into place there.
    # (ip netns exec's own /etc/hosts lies under a later mount of the whole /etc, unseen.)
    montados = [linea.split()[4] for linea in
                Path(f"/proc/{p.s.smbd.pid}/mountinfo").read_text().splitlines()]
    ultimo_etc = max((i for i, m in enumerate(montados) if m == "/etc"), default=-1)
    sueltos = [m for m in montados[ultimo_etc + 1:]
               if m.startswith("/etc/") and not Path(m).is_dir()]
    igual(sueltos, [], "files of /etc the server hangs on")


def principal():
    args = corredor.argumentos(__doc__.splitlines()[0], ["durmar_logind"], list(CASOS))

    def uno(nombre):
        try:
            with Servidor(args.carpeta / nombre) as s:
                CASOS[nombre](Prueba(s, args.programas[0]))
        except SinServidor as e:
            raise corredor.Omitido(str(e)) from e

    return corredor.correr_todos(args.elegidos, uno, Fallo)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(principal())
