"""A private D-Bus daemon with a mock logind on it, and durmar-logind run against it.

Nothing here ever talks to the machine's own buses: the daemon listens on a socket in the
case's own directory, every connection of the harness is opened on that address by hand, and
durmar-logind is only ever started with DBUS_SYSTEM_BUS_ADDRESS naming that socket.
Everything started here is stopped here.
"""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path

import dbus

AQUI = Path(__file__).resolve().parent
PYTHON_DEBIAN = "/usr/bin/python3"  # where Debian's dbus and dbusmock modules live
PUENTE = shutil.which("systemd-stdio-bridge") or "/usr/bin/systemd-stdio-bridge"
SERVICIO = "org.freedesktop.login1"
OBJETO = "/org/freedesktop/login1"
GESTOR = "org.freedesktop.login1.Manager"
MOCK = "org.freedesktop.DBus.Mock"
SESION = "org.freedesktop.login1.Session"
RUTA_SESION = "/org/freedesktop/login1/session/"
# What durmar-logind must never run: the fakes of these record any call.
VIGILADOS = ("shutdown", "systemctl", "loginctl", "ssh")


class Rechazo(Exception):
    """The harness will not run: something would reach a bus that is not its own."""


def _parar(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    limite = time.monotonic() + 5
    while time.monotonic() < limite:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.02)
    os.kill(pid, signal.SIGKILL)


class BusPrivado:
    """dbus-daemon on a socket in carpeta and, unless con_logind is false, the mock logind."""

    def __init__(self, carpeta, con_logind=True):
        self.dir = Path(carpeta)
        self.dir.mkdir(parents=True, exist_ok=True)
        # A socket path has room for about 107 bytes, which a deep build directory can exceed;
        # the socket gets a short directory of its own (mode 0700) and the logs stay in carpeta.
        self.dir_socket = Path(tempfile.mkdtemp(prefix="durmar-bus-"))
        self.pid_daemon = None
        self.mock = None
        self.conexion = None
        try:
            self._arrancar_daemon()
            if con_logind:
                self._arrancar_mock()
        except BaseException:
            self.cerrar()
            raise

    # -- start and stop --------------------------------------------------------------------

    def _arrancar_daemon(self):
        r = subprocess.run(
            ["dbus-daemon", "--session", f"--address=unix:dir={self.dir_socket}",
             "--print-address=1", "--print-pid=1", "--fork"],
            capture_output=True, text=True, timeout=20, env=self.entorno_propio())
        lineas = r.stdout.split()
        if r.returncode != 0 or len(lineas) < 2:
            raise RuntimeError(f"dbus-daemon did not start: {r.stderr.strip()}")
        self.direccion, self.pid_daemon = lineas[0], int(lineas[1])
        self.socket = self._socket_propio(self.direccion)
        self.conexion = dbus.bus.BusConnection(self.direccion)

    def _arrancar_mock(self):
        self.registro_mock = self.dir / "mock.log"
        self.mock = subprocess.Popen(
            [PYTHON_DEBIAN, "-m", "dbusmock", "--system", "--template",
             str(AQUI / "plantilla_logind.py"), "-l", str(self.registro_mock)],
            env={**self.entorno_propio(), "DBUS_SYSTEM_BUS_ADDRESS": self.direccion,
                 "PYTHONDONTWRITEBYTECODE": "1"},
            stdout=subprocess.DEVNULL, stderr=open(self.dir / "mock.err", "wb"))
        limite = time.monotonic() + 20
        while not self.conexion.name_has_owner(SERVICIO):
            if self.mock.poll() is not None or time.monotonic() > limite:
                raise RuntimeError("the mock logind did not start: " +
                                   (self.dir / "mock.err").read_text(errors="replace"))
            time.sleep(0.05)
        self.objeto = self.conexion.get_object(SERVICIO, OBJETO)

    def cerrar(self):
        if self.conexion is not None:
            self.conexion.close()
            self.conexion = None
        if self.mock is not None:
            self.mock.terminate()
            try:
                self.mock.wait(5)
            except subprocess.TimeoutExpired:
                self.mock.kill()
                self.mock.wait()
            self.mock = None
        if self.pid_daemon is not None:
            _parar(self.pid_daemon)
            self.pid_daemon = None
        shutil.rmtree(self.dir_socket, ignore_errors=True)
        quitar_cerrojo(self.direccion if hasattr(self, "direccion") else None)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.cerrar()

    # -- the guard ---------------------------------------------------------------------------

    def _socket_propio(self, direccion):
        """The socket path of an address on this harness's own directory, or a refusal."""
        if not direccion.startswith("unix:path="):
            raise Rechazo(f"not a socket of this harness: {direccion!r}")
        ruta = Path(direccion[len("unix:path="):].split(",")[0])
        if ruta.parent.resolve() != self.dir_socket.resolve():
            raise Rechazo(f"{ruta} is not in the harness's directory {self.dir_socket}")
        return ruta

    def entorno_propio(self):
        """The caller's environment without any way to the machine's buses."""
        entorno = {k: v for k, v in os.environ.items() if not k.startswith("DBUS_")}
        entorno.pop("XDG_RUNTIME_DIR", None)
        return entorno

    def comprobar_entorno(self, entorno):
        """Refuses an environment whose system bus is not a socket in this directory."""
        direccion = entorno.get("DBUS_SYSTEM_BUS_ADDRESS")
        if not direccion:
            raise Rechazo("DBUS_SYSTEM_BUS_ADDRESS is unset: the machine's own bus would be used")
        self._socket_propio(direccion)
        puente = entorno.get("DURMAR_PUENTE_BUS")
        if puente:
            self._socket_propio(puente)

    # -- the mock ------------------------------------------------------------------------------

    def mock_llamar(self, metodo, *args):
        return self.objeto.get_dbus_method(metodo, MOCK)(*args)

    def llamadas(self):
        """The Manager calls since the last clear, as (method, [arguments as Python values])."""
        return [(str(nombre), [_python(a) for a in args])
                for _, nombre, args in self.mock_llamar("GetCalls")]

    def limpiar_llamadas(self):
        self.mock_llamar("ClearCalls")

    def propiedad(self, nombre):
        return _python(self.objeto.Get(GESTOR, nombre, dbus_interface=dbus.PROPERTIES_IFACE))

    def programado(self):
        return tuple(self.propiedad("ScheduledShutdown"))

    def rehusar(self, metodo, error):
        self.mock_llamar("Rehusar", metodo, error)

    def rehusar_tras(self, metodo, error, veces):
        self.mock_llamar("RehusarTras", metodo, error, dbus.UInt32(veces))

    def retrasar(self, metodo, segundos):
        self.mock_llamar("Retrasar", metodo, dbus.Double(segundos))

    def reloj(self, segundos):
        """The mock computer's wall clock (its logind's and timedated's), that far ahead."""
        self.mock_llamar("Reloj", dbus.Double(segundos))

    def sin_hora(self):
        self.mock_llamar("SinHora")

    def poner_aviso(self, texto, activo):
        self.objeto.SetWallMessage(texto, activo, dbus_interface=GESTOR)

    def aviso(self):
        return self.propiedad("WallMessage"), self.propiedad("EnableWallMessages")

    def recibido(self, metodo):
        """Whether the mock's log shows a call of metodo (logged before it is run)."""
        return any(linea.startswith(metodo + " ") for linea in self.registro())

    def registro(self):
        """The mock's log: one line per call or property read, without the time."""
        return [linea.split(" ", 1)[1] for linea in
                self.registro_mock.read_text(errors="replace").splitlines() if " " in linea]

    def cumplidos(self):
        return [tuple(_python(x)) for x in self.mock_llamar("Cumplidos")]

    def bus_mudo(self):
        """The address of a socket in this directory that takes connections and never answers."""
        self.mudo = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        ruta = self.dir_socket / "mudo"
        self.mudo.bind(str(ruta))
        self.mudo.listen(16)
        return f"unix:path={ruta}"

    def sesion(self, id_sesion, del_llamante=True):
        self.mock_llamar("AddSession", id_sesion, "seat0", dbus.UInt32(1000), "ana", True)
        if del_llamante:
            self.mock_llamar("SesionDelLlamante", id_sesion)

    def hay_sesion(self, id_sesion):
        try:
            self.conexion.get_object(SERVICIO, RUTA_SESION + id_sesion).Get(
                SESION, "Id", dbus_interface=dbus.PROPERTIES_IFACE)
            return True
        except dbus.exceptions.DBusException:
            return False


def nombre_de_cerrojo(clave):
    """durmar-logind's lock file for a key (FNV-1a of it), as tools/logind/logind/cerrojo_de_logind.cpp names it."""
    h = 14695981039346656037
    for b in clave.encode():
        h = ((h ^ b) * 1099511628211) % 2**64
    return f"durmar-logind-{h:016x}.lock"


def ruta_de_cerrojo(clave):
    return Path("/run/lock", nombre_de_cerrojo(clave))


def quitar_cerrojo(clave):
    """Removes what is at the lock's name in /run/lock (a run on this harness's bus left it, or
    a case planted it there): each bus is new."""
    if clave:
        ruta = ruta_de_cerrojo(clave)
        if ruta.is_dir() and not ruta.is_symlink():
            shutil.rmtree(ruta)
        else:
            ruta.unlink(missing_ok=True)


def _python(v):
    if isinstance(v, dbus.Boolean):
        return bool(v)
    if isinstance(v, (dbus.String, dbus.ObjectPath)):
        return str(v)
    if isinstance(v, (dbus.Struct, dbus.Array, tuple, list)):
        return [_python(x) for x in v]
    if isinstance(v, (int, dbus.UInt64, dbus.UInt32, dbus.Int32)):
        return int(v)
    return v


class Resultado:
    def __init__(self, r, inicio, fin):
        self.codigo = r.returncode
        self.salida = r.stdout.decode("utf-8", errors="replace")
        self.error = r.stderr.decode("utf-8", errors="replace")
        self.inicio, self.fin = inicio, fin  # wall clock around the run

    def __str__(self):
        return f"exit {self.codigo}\n  stdout: {self.salida!r}\n  stderr: {self.error!r}"


class Vigilancia:
    """A directory first on PATH with fakes of shutdown, systemctl, loginctl and ssh, each
    recording its arguments. The fake ssh plays a reachable computer by running
    systemd-stdio-bridge on the bus in DURMAR_PUENTE_BUS, except for the host "inalcanzable",
    which it fails to reach as ssh does (status 255), "mudo", whose bridge never speaks, and
    "cae-en-<Method>", whose first connection is cut once the mock has received that call."""

    def __init__(self, carpeta):
        self.dir = Path(carpeta)
        self.dir.mkdir(parents=True, exist_ok=True)
        for nombre in VIGILADOS:
            destino = self.dir / nombre
            shutil.copy(AQUI / ("ssh" if nombre == "ssh" else "vigilado"), destino)
            destino.chmod(0o755)

    def llamadas(self, nombre):
        registro = self.dir / f"{nombre}.args"
        if not registro.exists():
            return []
        return [linea.split("\0")[:-1] for linea in registro.read_text().split("\n") if linea]


def correr(bus, programa, linea, vigilancia, entorno=None, direccion=None, timeout=60):
    """Runs `programa /c linea` on the private bus (or the given address in its directory)."""
    return correr_a_la_vez(bus, programa, linea, vigilancia, 1, entorno, direccion, timeout)[0]


def _entorno(bus, vigilancia, entorno, direccion):
    e = bus.entorno_propio()
    e["PATH"] = f"{vigilancia.dir}:{e.get('PATH', '/usr/bin:/bin')}"
    e["DURMAR_VIGILANCIA"] = str(vigilancia.dir)
    e["DURMAR_PUENTE"] = PUENTE
    e["DURMAR_PUENTE_BUS"] = bus.direccion
    if bus.mock is not None:
        e["DURMAR_REGISTRO_MOCK"] = str(bus.registro_mock)
    e["DBUS_SYSTEM_BUS_ADDRESS"] = direccion or bus.direccion
    e.update(entorno or {})
    bus.comprobar_entorno(e)
    return e


def correr_a_la_vez(bus, programa, linea, vigilancia, veces, entorno=None, direccion=None,
                    timeout=60, senal=None):
    """Starts `programa /c linea` `veces` times at the same moment; their results in order. A
    linea that is a list is the whole of the arguments instead. With senal, each run gets that
    signal as soon as the mock has received its ScheduleShutdown (logind is acting on it, its
    reply not yet sent)."""
    e = _entorno(bus, vigilancia, entorno, direccion)
    argumentos = linea if isinstance(linea, list) else ["/c", linea]
    inicio = time.time()
    procesos = [subprocess.Popen([programa, *argumentos], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=e) for _ in range(veces)]
    if senal is not None:
        limite = time.monotonic() + 10
        while not bus.recibido("ScheduleShutdown") and time.monotonic() < limite:
            time.sleep(0.01)
        for p in procesos:
            p.send_signal(senal)
    hechos = []
    for p in procesos:
        salida, error = p.communicate(timeout=timeout)
        hechos.append(subprocess.CompletedProcess(p.args, p.returncode, salida, error))
    fin = time.time()
    return [Resultado(r, inicio, fin) for r in hechos]
