"""The real program in tmux with durmar-logind as its interpreter, against a real Samba server:
in each family, a remote shutdown handed to Windows' countdown reaches the server's shutdown
call with its delay and message, and the remote cancel of a later run reaches its abort call;
and a schedule whose answer a relay cuts off, after the server carried it out, is shown as
unknown, never as an unreachable host.

    /usr/bin/python3 tests/samba/e2e_samba.py <durmar> <durmar-cmd> <durmar-logind> <folder>
                                              [--caso NAME]
    /usr/bin/python3 tests/samba/e2e_samba.py --listar

The program and its interpreter run inside the server's network namespace (as the server's
clients, tests/samba/servidor.py), with a system bus address that is a dead socket. Exit status
77 when the server cannot be had here (not root, Samba missing).
"""

import shutil
import signal
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
AQUI = Path(__file__).resolve().parent
sys.path.insert(0, str(AQUI))
sys.path.insert(1, str(AQUI.parent / "e2e"))

import casos as e2e  # noqa: E402
import corredor  # noqa: E402
import ordenes  # noqa: E402
from casos_samba import en_el_cable, llamadas_de_apagado  # noqa: E402
from arnes import Caso, Fallo, cuando, en_pantalla, texto_en, vigilar  # noqa: E402
from servidor import (DIRECCION, NOMBRE, Captura, Relevo, Servidor, SinServidor,  # noqa: E402
                      falta_algo)

SEGUNDOS = 500  # Vista leaves the countdown to Windows up to 600 s
CORTADO = "127.0.0.6"  # the relay's address
# Where each family's selector and its host prompt are: the menu's keys to the remote selector,
# the selector's title, and the schedule's and the cancel's screens.
FAMILIAS = {
    ordenes.XP: {"host": DIRECCION, "al_selector": ("Up",), "fila": (20, 8),
                 "programar": "PROGRMAR REMOTO DESDE 2000/XP/2003 Server",
                 "anular": "ANULAR REMOTO 2000/XP/2003 Server"},
    ordenes.VISTA: {"host": NOMBRE, "al_selector": ("Down", "Down", "Down"), "fila": (10, 8),
                    "programar": "PROGRMAR REMOTO DESDE VISTA", "anular": "ANULAR REMOTO VISTA"},
}


def al_selector(ej, familia):
    f = FAMILIAS[familia]
    e2e.menu(ej, familia)
    e2e.elegir(ej, *f["al_selector"])
    ej.esperar(texto_en(*f["fila"], ">Programar el Ordenador Remoto para que se apague"))


def llegado(s, llamada, ej):
    """A successful command's words are covered by the credits at once: what it did is read
    from the server's scripts, whose last call must be `llamada`."""
    llamadas = llamadas_de_apagado(s)
    if not llamadas or llamadas[-1] != llamada:
        raise Fallo(f"the server's scripts got {llamadas}, the last expected {llamada}", ej.ultima)


def programar(c, s, familia, entorno):
    f = FAMILIAS[familia]
    ej = c.ejecutar(e2e.unidad_de(c, familia), interprete=entorno.pop("COMSPEC"), entorno=entorno)
    al_selector(ej, familia)
    e2e.elegir(ej)
    ej.esperar(texto_en(30, 2, f["programar"]))
    ej.linea(f["host"])
    e2e.tiempo(ej, 9, 0, 0, SEGUNDOS)
    ej.esperar(texto_en(2, 4, f"Los datos introducidos son: 0 horas 0 minutos {SEGUNDOS} "
                              f"segundos IP/HOST:{f['host']}"))
    ej.escribir("2")
    e2e.creditos(ej, terminal=False)
    llegado(s, ["shutdown", "Se_ha_programado_un_apagado_remoto", "-f"], ej)


def anular(c, s, familia, entorno):
    f = FAMILIAS[familia]
    ej = c.ejecutar(e2e.unidad_de(c, familia), interprete=entorno.pop("COMSPEC"), entorno=entorno)
    al_selector(ej, familia)
    e2e.elegir(ej, "Down")
    ej.esperar(texto_en(30, 2, f["anular"]))
    ej.linea(f["host"])
    e2e.creditos(ej, terminal=False)
    llegado(s, ["abort"], ej)


def preparar(c, s):
    """The case's equipos file and credentials, the program started inside the namespace, and
    the environment of its interpreter."""
    casa = s.carpeta / "casa"
    (casa / "durmar").mkdir(parents=True)
    cred = s.credenciales("casa/cred")
    (casa / "durmar" / "equipos").write_text(
        f"{DIRECCION} windows {cred}\n{NOMBRE.upper()} windows {cred}\n"
        f"{CORTADO} windows {cred}\n")
    (casa / "durmar" / "equipos").chmod(0o600)  # the user's alone, whatever the umask
    # The program itself starts inside the namespace, as the server's client.
    programa = s.carpeta / "durmar-en-el-espacio"
    programa.write_text("#!/bin/sh\nexec " + " ".join(s.cliente([c.programa])) + "\n")
    programa.chmod(0o755)
    c.programa = str(programa)
    return {"XDG_CONFIG_HOME": str(casa), "KRB5CCNAME": f"FILE:{s.carpeta}/sin-vale",
            "DBUS_SYSTEM_BUS_ADDRESS": f"unix:path={s.carpeta}/sin-bus"}


def programar_y_anular(c, s, logind):
    entorno = preparar(c, s)
    with Captura(s, "e2e") as captura:
        for familia in (ordenes.XP, ordenes.VISTA):
            programar(c, s, familia, {**entorno, "COMSPEC": logind})
            anular(c, s, familia, {**entorno, "COMSPEC": logind})
    llamadas = llamadas_de_apagado(s)
    esperado = [["shutdown", "Se_ha_programado_un_apagado_remoto", "-f"], ["abort"]] * 2
    if llamadas != esperado:
        raise Fallo(f"the server's scripts got {llamadas}, expected {esperado}")
    en_el_cable(captura, ordenes.COMENTARIO_REMOTO, SEGUNDOS)


def respuesta_perdida(c, s, logind):
    entorno = preparar(c, s)
    ej = c.ejecutar(e2e.unidad_de(c, ordenes.XP), interprete=logind, entorno=entorno)
    al_selector(ej, ordenes.XP)
    e2e.elegir(ej)
    ej.esperar(texto_en(30, 2, FAMILIAS[ordenes.XP]["programar"]))
    with Relevo(s, CORTADO, "cortar"):
        ej.linea(CORTADO)
        e2e.tiempo(ej, 9, 0, 0, SEGUNDOS)
        ej.esperar(texto_en(2, 4, f"Los datos introducidos son: 0 horas 0 minutos {SEGUNDOS} "
                                  f"segundos IP/HOST:{CORTADO}"))
        ej.escribir("2")
        # The interpreter's words follow the screen's own on row 3, wrapping at column 80.
        incierto = f"No se sabe si quedó programado el apagado de {CORTADO}"
        ej.esperar(cuando(f'"{incierto}" on the screen', lambda p: incierto in "".join(p.filas)),
                   30)
        ej.esperar(en_pantalla("No se pudo programar el apagado (código 1)"), 10)
    e2e.creditos(ej, terminal=False)
    llegado(s, ["shutdown", "Se_ha_programado_un_apagado_remoto", "-f"], ej)


CASOS = {"programar_y_anular": programar_y_anular, "respuesta_perdida": respuesta_perdida}


def principal():
    args = corredor.argumentos(__doc__.splitlines()[0], ["durmar", "durmar_cmd", "durmar_logind"],
                               list(CASOS))
    programa, sustituto, logind = args.programas
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # so the server and tmux are stopped
    if motivo := falta_algo():
        return corredor.omitir(motivo)

    def uno(nombre):
        carpeta = args.carpeta
        if carpeta.exists():
            shutil.rmtree(carpeta)
        carpeta.mkdir(parents=True)
        vigilar(carpeta, conservar=True)
        c = Caso(nombre, carpeta / "tmux", programa, sustituto)
        try:
            with Servidor(carpeta / "servidor") as s:
                CASOS[nombre](c, s, logind)
        except SinServidor as e:
            raise corredor.Omitido(str(e)) from e
        finally:
            c.cerrar()

    return corredor.correr_todos(args.elegidos, uno, Fallo)


if __name__ == "__main__":
    sys.exit(principal())
