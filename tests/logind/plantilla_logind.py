"""logind as durmar-logind meets it: the stock dbusmock template plus the scheduled shutdown, the
wall message and the caller's own session, with a way to make any of these calls refuse.

Loaded with `python3 -m dbusmock --system --template <this file>`. Method code given to
AddMethod as a function runs here, in this module, so the state below is what the calls see.
The mock's own interface gains:
  Rehusar(metodo, error)     every later call of metodo raises the D-Bus error named error
  RehusarTras(metodo, error, veces)
                             the next `veces` calls of metodo act, every one after raises error
  SesionDelLlamante(id)      GetSession("auto") resolves to that session from now on
  Retrasar(metodo, segundos) every later call of metodo first keeps the whole mock silent that
                             long, then acts and answers: a reply that comes too late
  Cumplidos()                the shutdowns that came due, as (type, usec) in order
  Reloj(segundos)            this computer's wall clock (logind's and timedated's) runs that
                             far ahead of the real one (behind when negative)
  SinHora()                  timedated leaves the bus, as where it is not installed

Beside logind, the same process plays systemd's timedated (org.freedesktop.timedate1), whose
TimeUSec is the wall clock at the moment it is read.

What it answers is what systemd-logind 252 (Debian 12) was measured to answer: with nothing
pending ScheduledShutdown is ("", UINT64_MAX); a dry- type is shown without its prefix (logind
keeps no dry-run mark); a deadline already past is carried out at once and leaves nothing
pending; a caller outside any session gets System.Error.ENODATA from GetSession("auto"); the
wall message starts empty and enabled, and a cancel leaves both as they are.
"""

import time

import dbus
from dbusmock import MOCK_IFACE, mockobject
from dbusmock.templates import logind
# The stock template's methods reach the mock from this module's names.
from dbusmock.templates.logind import (  # noqa: F401
    AddSeat, AddSession, AddUser, Inhibit, ListInhibitors, ListSessions, ListUsers)

BUS_NAME = logind.BUS_NAME
MAIN_OBJ = logind.MAIN_OBJ
MAIN_IFACE = logind.MAIN_IFACE
SYSTEM_BUS = True

SESION_IFACE = "org.freedesktop.login1.Session"
RUTA_SESION = "/org/freedesktop/login1/session/"
TIPOS = ("poweroff", "dry-poweroff", "reboot", "dry-reboot", "halt", "dry-halt")

NADA = ("", 2**64 - 1)

HORA_BUS = "org.freedesktop.timedate1"
HORA_OBJ = "/org/freedesktop/timedate1"
HORA_IFACE = "org.freedesktop.timedate1"

rehusados = {}
rehusados_tras = {}  # method -> [error, calls still let through]
retrasos = {}
cumplidos = []
llamante = {"sesion": None}
reloj = {"desfase_us": 0, "nombre": None}


def ahora_us():
    return time.time_ns() // 1000 + reloj["desfase_us"]


class PropiedadesDeHora(dict):
    """timedated's properties, with TimeUSec taken from the clock whenever it is read."""

    def __getitem__(self, clave):
        if clave == "TimeUSec":
            return dbus.UInt64(ahora_us())
        return super().__getitem__(clave)


def error(nombre, texto):
    return dbus.exceptions.DBusException(texto, name=nombre)


def comprobar_permiso(metodo):
    if metodo in retrasos:
        time.sleep(retrasos[metodo])
    if metodo in rehusados:
        raise error(rehusados[metodo], f"{metodo} refused by the test")
    if metodo in rehusados_tras:
        nombre_error, quedan = rehusados_tras[metodo]
        if quedan == 0:
            raise error(nombre_error, f"{metodo} refused by the test")
        rehusados_tras[metodo][1] = quedan - 1


def programado(tipo, usec):
    return dbus.Struct((tipo, dbus.UInt64(usec)), signature="st")


def schedule_shutdown(mock, tipo, usec):
    comprobar_permiso("ScheduleShutdown")
    if tipo not in TIPOS:
        raise error("org.freedesktop.DBus.Error.InvalidArgs", f"Unsupported shutdown type: {tipo}")
    if usec <= ahora_us():
        cumplidos.append((str(tipo), int(usec)))
        mock.Set(MAIN_IFACE, "ScheduledShutdown", programado(*NADA))
        return
    mock.Set(MAIN_IFACE, "ScheduledShutdown", programado(tipo.removeprefix("dry-"), usec))


def cancel_scheduled_shutdown(mock):
    comprobar_permiso("CancelScheduledShutdown")
    tipo, _ = mock.props[MAIN_IFACE]["ScheduledShutdown"]
    mock.Set(MAIN_IFACE, "ScheduledShutdown", programado(*NADA))
    return dbus.Boolean(bool(tipo))


def set_wall_message(mock, texto, activar):
    comprobar_permiso("SetWallMessage")
    mock.Set(MAIN_IFACE, "WallMessage", dbus.String(texto))
    mock.Set(MAIN_IFACE, "EnableWallMessages", dbus.Boolean(activar))


def ruta_de_sesion(id_sesion):
    ruta = RUTA_SESION + id_sesion
    if ruta not in mockobject.objects:
        raise error("org.freedesktop.login1.NoSuchSession", f"No session '{id_sesion}' known")
    return ruta


def get_session(_mock, id_sesion):
    comprobar_permiso("GetSession")
    if id_sesion == "auto":
        if llamante["sesion"] is None:
            raise error("System.Error.ENODATA", "No data available")
        id_sesion = llamante["sesion"]
    return dbus.ObjectPath(ruta_de_sesion(id_sesion))


def terminate_session(mock, id_sesion):
    comprobar_permiso("TerminateSession")
    mock.RemoveObject(ruta_de_sesion(id_sesion))


@dbus.service.method(MOCK_IFACE, in_signature="ss", out_signature="")
def Rehusar(_mock, metodo, nombre_error):
    rehusados[str(metodo)] = str(nombre_error)


@dbus.service.method(MOCK_IFACE, in_signature="ssu", out_signature="")
def RehusarTras(_mock, metodo, nombre_error, veces):
    rehusados_tras[str(metodo)] = [str(nombre_error), int(veces)]


@dbus.service.method(MOCK_IFACE, in_signature="sd", out_signature="")
def Retrasar(_mock, metodo, segundos):
    retrasos[str(metodo)] = float(segundos)


@dbus.service.method(MOCK_IFACE, in_signature="", out_signature="a(st)")
def Cumplidos(_mock):
    return [programado(t, u) for t, u in cumplidos]


@dbus.service.method(MOCK_IFACE, in_signature="s", out_signature="")
def SesionDelLlamante(_mock, id_sesion):
    ruta_de_sesion(id_sesion)
    llamante["sesion"] = str(id_sesion)


@dbus.service.method(MOCK_IFACE, in_signature="d", out_signature="")
def Reloj(_mock, segundos):
    reloj["desfase_us"] = int(segundos * 1e6)


@dbus.service.method(MOCK_IFACE, in_signature="", out_signature="")
def SinHora(mock):
    mock.bus_name.get_bus().release_name(HORA_BUS)


def cargar_hora(mock):
    reloj["nombre"] = dbus.service.BusName(HORA_BUS, mock.bus_name.get_bus(), do_not_queue=True)
    mock.AddObject(HORA_OBJ, HORA_IFACE, {}, [])
    mockobject.objects[HORA_OBJ].props[HORA_IFACE] = PropiedadesDeHora(
        Timezone="Etc/UTC", LocalRTC=False, CanNTP=True, NTP=True, NTPSynchronized=True)


def load(mock, parameters):
    logind.load(mock, parameters)
    for nombre, entrada, salida, codigo in (
            ("ScheduleShutdown", "st", "", schedule_shutdown),
            ("CancelScheduledShutdown", "", "b", cancel_scheduled_shutdown),
            ("SetWallMessage", "sb", "", set_wall_message),
            ("GetSession", "s", "o", get_session),
            ("TerminateSession", "s", "", terminate_session)):
        mock.AddMethod(MAIN_IFACE, nombre, entrada, salida, codigo)
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        "ScheduledShutdown": programado(*NADA),
        "WallMessage": "",
        "EnableWallMessages": True,  # as logind starts
    }, signature="sv"))
    cargar_hora(mock)
