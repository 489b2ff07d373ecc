"""durmar-logind's way to Windows PCs against a real Samba server (smbd, Samba's own net).

    /usr/bin/python3 tests/samba/casos_samba.py <durmar-logind> <folder> [--caso NAME]...
    /usr/bin/python3 tests/samba/casos_samba.py --listar

Each case has a folder under <folder> and a server of its own in a network namespace
(tests/samba/servidor.py), and runs durmar-logind inside that namespace with its own equipos
file, and a system bus address that is a dead socket of the case's folder. Exit status 77 when
the server cannot be had here (not root, Samba missing), saying why.
"""

import os
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(1, str(Path(__file__).resolve().parent.parent / "e2e"))
import corredor  # noqa: E402
import ordenes  # noqa: E402
from servidor import CONTRASENIA, DIRECCION, NOMBRE, Captura, Servidor, SinServidor  # noqa: E402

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
        (self.casa / ".config" / "durmar" / "equipos").write_text(texto)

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

    def nada_en_el_servidor(self):
        igual(self.s.llamadas(), [], "calls the server's scripts got")


def en_el_cable(captura, mensaje, segundos):
    """The call's message (UTF-16) and, right after it in the request, its delay (32-bit little
    endian, after at most the padding to four bytes) and the force flag."""
    datos = captura.bytes()
    i = datos.find(mensaje.encode("utf-16-le"))
    if i < 0:
        raise Fallo(f"the message {mensaje!r} is not in the capture {captura.archivo}")
    tras = datos[i + len(mensaje.encode("utf-16-le")):][:12]
    j = tras.find(segundos.to_bytes(4, "little"))
    if j < 0 or j > 6:
        raise Fallo(f"the delay {segundos} does not follow the message on the wire: {tras.hex()}")
    igual(tras[j + 4], 1, "the force flag on the wire")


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
    import signal
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(principal())
