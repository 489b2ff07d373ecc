"""The end-to-end cases: what a user meets when running the program in a terminal."""

import os
import pty
import re
import shutil
import signal
import subprocess
import tempfile
import time

from arnes import AQUI, Fallo, cuando, en_pantalla, texto_en
import ordenes
from ordenes import VISTA, XP

CASOS = []


def caso(funcion):
    CASOS.append(funcion)
    return funcion


TITULO_MENU = {XP: "WINDOWS 2000/XP/2003 Server", VISTA: "WINDOWS VISTA"}

CARGA = 32       # seconds a loaded machine (ctest -j on a small one) may add to a timed step
INTRO_MAX = 8 + CARGA  # seconds from start to the first screen after the intro, on such a machine
FIN_MAX = 40     # seconds for the credits to end the process (a first run types slowly)
RELOJ = 0.05     # how far the program's steady clock and this wall clock may part in a step


# ---------------------------------------------------------------------------------------------
# Steps shared by the cases

def unidad_de(c, familia=None, archivos=None, creditos_vistos=True):
    """A drive C: for a family chosen by the saved configuration, with the credits already seen
    once (so they end after their 5-second countdown) unless a case looks at a first run, and
    these further files (path: content)."""
    u = c.unidad()
    if familia == XP:
        u.poner("durmar.cnf", "2")
    elif familia == VISTA:
        u.poner("durmar.cnf", "1")
    if creditos_vistos:
        u.poner("windows/mvxcred.kry")
    for ruta, contenido in (archivos or {}).items():
        u.poner(ruta, contenido)
    return u


def menu(ej, familia, titulo=True, **opciones):
    p = ej.esperar(texto_en(20, 6, "******OPCIONES LOCALES*******"), INTRO_MAX, **opciones)
    if titulo and not p.hay(30, 2, TITULO_MENU[familia]):
        raise Fallo(f'expected the {familia} menu titled "{TITULO_MENU[familia]}" at column 30, '
                    "row 2", p)
    return p


def elegir(ej, *teclas):
    ej.teclas(*teclas, "Enter")


def tiempo(ej, primera_fila, h, m, s):
    """Answers the hours, minutes and seconds prompts, one line each, checking the echo."""
    for fila, rotulo, valor in ((primera_fila, "Escribe las horas: ", h),
                                (primera_fila + 1, "Escribe los minutos: ", m),
                                (primera_fila + 2, "Escribe los segundos: ", s)):
        ej.esperar(texto_en(2, fila, rotulo))
        ej.escribir(str(valor))
        ej.esperar(texto_en(2, fila, rotulo + str(valor)), 10)
        ej.teclas("Enter")


def confirmacion_xp(ej, segundos):
    """From the XP menu to the scheduled shutdown's confirmation screen, with that delay."""
    menu(ej, XP)
    elegir(ej)
    tiempo(ej, 5, 0, 0, segundos)
    ej.esperar(texto_en(2, 11, "> Pulsa 4 para cancelar"))


def creditos(ej, terminal=True):
    """The run ends in the credits with status 48 and leaves the terminal as it found it."""
    ej.esperar(texto_en(1, 20, "Saliendo en "), FIN_MAX)
    ej.comprobar_fin("salida 48", FIN_MAX)
    if terminal:
        ej.comprobar_terminal_restaurada("Saliendo en ")


def esperar_comando(ej, segundos=15):
    limite = time.monotonic() + segundos
    while time.monotonic() < limite:
        lista = ej.comandos()
        if lista:
            return lista[0]
        time.sleep(0.05)
    raise Fallo(f"no command line reached the interpreter within {segundos} s", ej.pantalla())


def comprobar_intervalo(que, segundos, minimo, maximo, pantalla):
    if not minimo <= segundos <= maximo:
        raise Fallo(f"{que} after {segundos:.2f} s, expected between {minimo} and {maximo} s",
                    pantalla)


def comprobar_plazo(que, antes, visto, llegada, nominal, pantalla):
    """A step the program times took its nominal seconds. A poll of the screen may come late,
    and a loaded machine delays everything but hastens nothing; so the step may not end sooner
    than nominal after `antes`, a moment before what starts it (the key sent, the command line
    recorded), and may not end later than nominal plus the suite's load allowance after
    `visto`, the first capture that showed it begun. `llegada`: when its end was seen (the
    command line recorded, or a capture that showed the end)."""
    if llegada - antes < nominal - RELOJ:
        raise Fallo(f"{que} {llegada - antes:.2f} s after what starts it, expected no sooner "
                    f"than {nominal} s", pantalla)
    if llegada - visto > nominal + CARGA:
        raise Fallo(f"{que} {llegada - visto:.2f} s after it was seen begun, expected within "
                    f"{nominal} s and the load allowance of {CARGA} s", pantalla)


def colores(p, x, y, n, esperado, que):
    """Every cell of the run shows these colours; a blank only needs the background, since a
    terminal shows no text colour on it."""
    visto = {p.color_visible(x + i, y, esperado[0]) for i in range(n)}
    if visto != {esperado}:
        raise Fallo(f"{que}: expected colours {esperado} (text, background), got {visto}", p)


# ---------------------------------------------------------------------------------------------
# A newcomer's first run, then the second one

@caso
def primera_vez(c):
    """Empty drive: intro over the user's text, manual selector, XP menu, Windows countdown of 90
    seconds, first-run credits, status 48, choice saved; the next run goes straight to the menu
    and giving up with '4' sends nothing."""
    u = c.unidad()
    previas = [f"texto previo {n:02d} del usuario" for n in range(1, 21)]
    ej = c.ejecutar(u, previo="".join(linea + "\n" for linea in previas))
    intactas = [6, 7, 8, 9, 16, 17, 18, 19, 20]

    def filas_previas_intactas(p):
        """Rows the animation never reaches, and the starts of the rows it draws on (the
        banner starts at column 5, the bracket glyphs at column 3 or later)."""
        return (all(p.fila(y).rstrip() == previas[y - 1] for y in intactas)
                and all(p.hay(1, y, previas[y - 1][:4]) for y in range(1, 6))
                and all(p.hay(1, y, previas[y - 1][:2]) for y in range(10, 16)))

    p = ej.esperar(cuando("the intro drawn over row 1",
                          lambda p: p.fila(1).rstrip() != previas[0]), 10)
    if not filas_previas_intactas(p):
        raise Fallo("the user's earlier text should stay visible around the animation "
                    f"(rows {intactas} untouched)", p)
    banner = {p.color(x, y) for y in range(1, 6) for x in range(5, 81) if p.en(x, y, 1) != " "}
    if banner != {(1, None)}:
        raise Fallo("the intro's banner should be blue on the terminal's own background, "
                    f"got {banner}", p)
    # Still there late in the intro's pause, unless the title screen is already coming (a
    # capture can catch it half written).
    time.sleep(2.5)
    titulo = texto_en(26, 8, "DURMAR Versión 8.0 BUILD 07/04/07")
    p = ej.pantalla()
    if not titulo(p) and not filas_previas_intactas(p):
        time.sleep(0.3)
        if not titulo(ej.pantalla()):
            raise Fallo("the user's earlier text should stay visible until the title screen", p)

    p = ej.esperar(titulo, 20)
    for x, y, texto in ((29, 9, "Escrito por "),
                        (15, 10, "Para informar de algún fallo por favor escribe a:")):
        if not p.hay(x, y, texto):
            raise Fallo(f'title screen: expected "{texto}" at column {x}, row {y}', p)
    colores(p, 26, 8, 33, (4, 1), "title screen version line")
    if p.contiene("texto previo"):
        raise Fallo("the title screen should have cleared the user's text", p)

    p = ej.esperar(texto_en(2, 4, "Error! No se pudo determinar tu versión de windows..."),
                   INTRO_MAX)
    comprobar_intervalo("the selector came", time.monotonic() - ej.inicio, 7.0, INTRO_MAX, p)
    if not p.hay(1, 5, "           Selecciónala manualmente..."):
        raise Fallo('expected "           Selecciónala manualmente..." from column 1, row 5', p)
    colores(p, 32, 7, 13, (15, 4), "selector: Windows Vista highlighted at first")
    colores(p, 32, 8, 27, (15, 2), "selector: Windows XP/2000/2003 Server plain at first")
    if not p.hay(32, 8, "Windows XP/2000/2003 Server"):
        raise Fallo('expected "Windows XP/2000/2003 Server" at column 32, row 8', p)

    ej.teclas("Down")
    ej.esperar(cuando("the XP entry highlighted (red) and Vista plain (green)",
                      lambda p: p.colores_en(32, 8, 27) == {(15, 4)}
                      and p.colores_en(32, 7, 13) == {(15, 2)}), 10)
    ej.teclas("Enter")
    p = menu(ej, XP)
    if not p.hay(2, 20, 'Si no tienes este windows borra de la unidad C "durmar.cnf"'):
        raise Fallo("XP menu: hint expected at column 2, row 20", p)
    if not p.hay(10, 8, ">Programar el Ordenador este ordenador para que se apague"):
        raise Fallo("XP menu: entry 1 highlighted at column 10, row 8", p)
    if u.leer("durmar.cnf") != b"2":
        raise Fallo(f'durmar.cnf should hold exactly "2", holds {u.leer("durmar.cnf")!r}', p)

    elegir(ej)
    ej.esperar(texto_en(38, 2, "PROGRAMAR WIN 2000/XP/2003 Server"))
    tiempo(ej, 5, 0, 0, 90)
    p = ej.esperar(texto_en(2, 6, "Los datos introducidos son: 0 horas 0 minutos 90 segundos"))
    if not p.hay(2, 9, "> Pulsa 2 si es correcto, y aparecera la cuenta atras en primer plano"):
        raise Fallo("XP confirmation: the line for key '2' expected at column 2, row 9", p)
    ej.escribir("2")
    ej.esperar(texto_en(1, 15, "Programa creado por "), FIN_MAX)
    ej.esperar(texto_en(1, 18, "Para alguna queja por favor escribe a: "), FIN_MAX)
    creditos(ej)
    ej.comprobar_comandos([ordenes.programada_local(XP, 90)])
    if u.leer("durmar.cnf") != b"2":
        raise Fallo(f'durmar.cnf should hold exactly "2", holds {u.leer("durmar.cnf")!r}')
    if u.leer("windows/mvxcred.kry") != b"":
        raise Fallo("the first run's credits should leave windows/mvxcred.kry, empty")

    otra = c.ejecutar(u)
    menu(otra, XP, nunca=["No se pudo determinar"])
    elegir(otra)
    tiempo(otra, 5, 0, 0, 5)
    otra.esperar(texto_en(2, 11, "> Pulsa 4 para cancelar"))
    otra.escribir("4")
    creditos(otra, terminal=False)
    otra.comprobar_comandos([])


# ---------------------------------------------------------------------------------------------
# Every menu entry, in both families, against the exact command lines

@caso
def vista_programado_windows(c):
    """Vista family, 0 0 90 and the Windows countdown: the Vista timed line carries 90 twice."""
    ej = c.ejecutar(unidad_de(c, VISTA))
    p = menu(ej, VISTA)
    if not p.hay(2, 20, 'Si no tienes windows Vista borra de la unidad C "durmar.cnf"'):
        raise Fallo("Vista menu: hint expected at column 2, row 20", p)
    elegir(ej)
    ej.esperar(texto_en(38, 2, "PROGRAMAR" + " " * 10))
    tiempo(ej, 5, 0, 0, 90)
    p = ej.esperar(texto_en(2, 6, "Los datos introducidos son: 0 horas 0 minutos 90 segundos"))
    for y, texto in ((9, "> Pulsa 2 si es correcto, y Windows llevara la cuenta atras."),
                     (13, "AVISO1: Windows Vista no avisa de cuanto queda para el cierre"),
                     (15, "AVISO2: Si el tiempo es superior a 600 seg no es posible que Vista "
                          "lleve")):
        if not p.hay(2, y, texto):
            raise Fallo(f'Vista confirmation: expected "{texto}" at column 2, row {y}', p)
    ej.escribir("2")
    creditos(ej)
    ej.comprobar_comandos([ordenes.programada_local(VISTA, 90)])


@caso
def xp_anular(c):
    """XP family found by its marker file: the cancel line, the tool's output at column 1 of
    row 4, and the closing message when the tool reports nothing pending (1116)."""
    u = unidad_de(c, archivos={"windows/a pescar.bmp": ""})
    ej = c.ejecutar(u, estado_cmd=1116 % 256, salida_cmd="SALIDA-CMD\n")
    menu(ej, XP)
    elegir(ej, "Down")
    ej.esperar(texto_en(38, 2, "ANULAR 2000/XP/2003 Server"))
    p = ej.esperar(texto_en(30, 4, "Ya no se durmará!"), 10)
    if not p.hay(30, 3, "Anulandoooooo...."):
        raise Fallo('expected "Anulandoooooo...." at column 30, row 3', p)
    if not p.hay(1, 4, "SALIDA-CMD" + " " * 19 + "Ya no se durmará!"):
        raise Fallo("the command's output should start at column 1 of row 4", p)
    creditos(ej)
    ej.comprobar_comandos([ordenes.anular_local(XP)])
    if u.leer("durmar.cnf") is not None:
        raise Fallo("a detected family must not write durmar.cnf")


@caso
def vista_anular(c):
    """The Vista marker file wins over a saved "2": the Vista cancel line and message."""
    u = unidad_de(c, XP, {"windows/system32/tabcal.exe": ""})
    ej = c.ejecutar(u)
    menu(ej, VISTA)
    elegir(ej, "Down")
    ej.esperar(texto_en(38, 2, "ANULAR" + " " * 10))
    ej.esperar(texto_en(30, 4, "Ya no se durmara!"), 10)
    creditos(ej)
    ej.comprobar_comandos([ordenes.anular_local(VISTA)])
    if u.leer("durmar.cnf") != b"2":
        raise Fallo("durmar.cnf must stay as it was when the family is detected")


@caso
def anular_fallido(c):
    """A cancel that fails for another reason does not claim success: no closing message, and
    the command's exit status is shown instead."""
    ej = c.ejecutar(unidad_de(c, XP), estado_cmd=5)
    menu(ej, XP)
    elegir(ej, "Down")
    ej.esperar(texto_en(30, 3, "Anulandoooooo...."))
    ej.esperar(cuando("a message below the title naming the exit status 5",
                      lambda p: any(re.search(r"(?<!\d)5(?!\d)", p.fila(y)) for y in range(4, 20))),
               10, nunca=["Ya no se durm"])
    ej.esperar(texto_en(1, 20, "Saliendo en "), FIN_MAX, nunca=["Ya no se durm"])
    ej.comprobar_fin("salida 48")
    ej.comprobar_comandos([ordenes.anular_local(XP)])


def cerrar_sesion(c, familia, titulo, teclas, en_una_linea):
    ej = c.ejecutar(unidad_de(c, familia))
    menu(ej, familia)
    elegir(ej, *teclas)
    ej.esperar(texto_en(30, 2, titulo))
    if en_una_linea:
        ej.esperar(texto_en(2, 6, "Escribe las horas: "))
        ej.linea("0 0 2")
    else:
        tiempo(ej, 6, 0, 0, 2)
    p = ej.esperar(texto_en(2, 3, "Los datos son 0 horas 0 minutos 2 segundos"))
    for y, texto in ((5, "Pulsa 1 si es correcto"), (6, "Pulsa 2 si es incorrecto"),
                     (7, "Pulsa 3 para salir")):
        if not p.hay(2, y, texto):
            raise Fallo(f'log-off confirmation: expected "{texto}" at column 2, row {y}', p)
    antes = time.time()
    ej.escribir("1")
    p = ej.esperar(texto_en(20, 4, "Quedan 2 segundos "))
    if not p.hay(2, 12, "Para cancelar pulsa CTRL + C"):
        raise Fallo('expected "Para cancelar pulsa CTRL + C" at column 2, row 12', p)
    comando = esperar_comando(ej)
    comprobar_plazo("the log-off line arrived", antes, p.instante, comando.t, 2, p)
    return ej


@caso
def xp_cerrar(c):
    """XP log-off after 2 seconds counted on screen: `logoff`."""
    ej = cerrar_sesion(c, XP, "CERRAR SESIÓN 2000/XP/2003 Server", ("Down", "Down"), False)
    creditos(ej)
    ej.comprobar_comandos([ordenes.cerrar_sesion(XP)])


@caso
def vista_cerrar(c):
    """Vista log-off, reached by wrapping upwards, the three numbers typed on one line."""
    ej = cerrar_sesion(c, VISTA, "CERRAR SESIÓN VISTA", ("Up", "Up"), True)
    creditos(ej)
    ej.comprobar_comandos([ordenes.cerrar_sesion(VISTA)])


@caso
def xp_remoto_windows(c):
    """XP remote shutdown of 10.0.0.7 in 700 seconds with the Windows countdown."""
    ej = c.ejecutar(unidad_de(c, XP))
    menu(ej, XP)
    elegir(ej, "Up")
    p = ej.esperar(texto_en(20, 8, ">Programar el Ordenador Remoto para que se apague"))
    if not p.hay(20, 9, "Anular el Apagado automático Remoto ") or p.contiene("REOMTAS"):
        raise Fallo("XP remote selector: entry 2 plain at column 20, row 9, no heading", p)
    elegir(ej)
    ej.esperar(texto_en(30, 2, "PROGRMAR REMOTO DESDE 2000/XP/2003 Server"))
    ej.esperar(texto_en(2, 6, "Escribe la direccion IP o el nombre de Red del ordenador remoto"))
    ej.linea("10.0.0.7")
    tiempo(ej, 9, 0, 0, 700)
    p = ej.esperar(texto_en(2, 4, "Los datos introducidos son: 0 horas 0 minutos 700 segundos "
                                  "IP/HOST:10.0.0.7"))
    if not p.hay(2, 9, "> Pulsa 2 si es correcto, y Windows llevara la cuenta atrás."):
        raise Fallo("XP remote confirmation: option 2 expected at column 2, row 9", p)
    if not p.hay(2, 17, "Utiliza solo la Opción 2 si el ordenador destino es XP o 2000"):
        raise Fallo("XP remote confirmation: the warning of row 17 expected from 600 s on", p)
    ej.escribir("2")
    creditos(ej)
    ej.comprobar_comandos([ordenes.programada_remota(XP, "10.0.0.7", 700)])


@caso
def vista_remoto_anular(c):
    """Vista remote cancel of pc-sala: the host stands after /m as typed."""
    ej = c.ejecutar(unidad_de(c, VISTA))
    menu(ej, VISTA)
    elegir(ej, "Down", "Down", "Down")
    p = ej.esperar(texto_en(10, 8, ">Programar el Ordenador Remoto para que se apague"))
    if not p.hay(10, 6, "******OPCIONES REOMTAS*******"):
        raise Fallo("Vista remote selector: heading expected at column 10, row 6", p)
    elegir(ej, "Down")
    ej.esperar(texto_en(30, 2, "ANULAR REMOTO VISTA"))
    p = ej.esperar(texto_en(2, 6, "Escribe la dirección IP o el nombre de Red del ordenador "
                                  "remoto"))
    if not p.hay(2, 7, "Recuerda q una dirección IP es del tipo AAA.BBB.CCC.DDD"):
        raise Fallo("Vista remote cancel: reminder expected at column 2, row 7", p)
    ej.linea("pc-sala")
    ej.esperar(texto_en(30, 3, "Anulando apagado en pc-sala.... Por favor espera..."))
    creditos(ej)
    ej.comprobar_comandos([ordenes.anular_remota(VISTA, "pc-sala")])


@caso
def vista_remoto_final_utf8(c):
    """Vista remote shutdown counted by the program from 17: after two seconds the remote final
    line goes out, its 'á' as UTF-8."""
    ej = c.ejecutar(unidad_de(c, VISTA))
    menu(ej, VISTA)
    elegir(ej, "Up")
    ej.esperar(texto_en(10, 8, ">Programar el Ordenador Remoto para que se apague"))
    elegir(ej)
    ej.esperar(texto_en(30, 2, "PROGRMAR REMOTO DESDE VISTA"))
    ej.linea("192.168.1.20")
    tiempo(ej, 9, 0, 0, 17)
    p = ej.esperar(texto_en(2, 4, "Los datos introducidos son: 0 horas 0 minutos 17 segundos "
                                  "IP/HOST:192.168.1.20"))
    if not p.hay(2, 9, "> Pulsa 2 si es correcto, y Windows llevara la cuenta atrás."):
        raise Fallo("Vista remote confirmation: option 2 shown up to 600 s", p)
    antes = time.time()
    ej.escribir("1")
    p = ej.esperar(texto_en(28, 5, "Quedan 17 segundos   "))
    if not p.hay(2, 7, "Para anular presiona Crtl + C"):
        raise Fallo('expected "Para anular presiona Crtl + C" at column 2, row 7', p)
    comando = esperar_comando(ej)
    comprobar_plazo("the remote final line arrived", antes, p.instante, comando.t, 2, p)
    creditos(ej)
    # Compared byte for byte: the 'á' must arrive as UTF-8 (c3 a1).
    ej.comprobar_comandos([ordenes.final_remota(VISTA, "192.168.1.20")])


@caso
def anfitrion_no_valido(c):
    """A host that is no network name never reaches a command line: a Spanish notice instead,
    then the credits."""
    ej = c.ejecutar(unidad_de(c, XP))
    menu(ej, XP)
    elegir(ej, "Up")
    ej.esperar(texto_en(20, 8, ">Programar el Ordenador Remoto para que se apague"))
    elegir(ej, "Down")
    ej.esperar(texto_en(30, 2, "ANULAR REMOTO 2000/XP/2003 Server"))
    ej.esperar(texto_en(2, 6, "Escribe la direccion IP o el nombre de Red del ordenador remoto"))
    ej.linea("pc&calc")
    ej.esperar(en_pantalla("no válido"), 10)
    creditos(ej)
    ej.comprobar_comandos([])


# ---------------------------------------------------------------------------------------------
# The program's own countdown

def cuenta_programa(c, familia, titulo):
    ej = c.ejecutar(unidad_de(c, familia))
    menu(ej, familia)
    elegir(ej)
    ej.esperar(texto_en(38, 2, titulo))
    tiempo(ej, 5, 0, 0, 20)
    ej.esperar(texto_en(2, 11, "> Pulsa 4 para cancelar"))
    antes = time.time()
    ej.escribir("1")
    p = ej.esperar(texto_en(28, 5, "Quedan 20 segundos   "))
    visto = p.instante
    for x, y, texto in ((2, 7, "Para anular presiona Crtl + C"), (38, 2, titulo)):
        if not p.hay(x, y, texto):
            raise Fallo(f'countdown screen: expected "{texto}" at column {x}, row {y}', p)
    p = ej.esperar(texto_en(28, 5, "Quedan 16 segundos   "), 10)
    comando = esperar_comando(ej)
    if p.ausente is not None and comando.t < p.ausente:
        raise Fallo("no command may go out before the count has shown 16", p)
    comprobar_plazo("the local final line arrived", antes, visto, comando.t, 5, ej.ultima)
    creditos(ej)
    ej.comprobar_comandos([ordenes.final_local(familia)])
    # An interpreter the program does not know is asked what it is, with no line and once,
    # before the count; it does not say, so it is given no rehearsal.
    preguntas = ej.preguntas()
    if len(preguntas) != 1 or not antes <= preguntas[0].t <= visto:
        raise Fallo(f"expected one run with no arguments between the key and the count, got "
                    f"{[(q.t - antes, q.argv) for q in preguntas]}", ej.ultima)


@caso
def cuenta_programa_xp(c):
    """XP, 20 seconds with the program countdown: 20 down to 16, then the final line."""
    cuenta_programa(c, XP, "PROGRAMAR WIN 2000/XP/2003 Server")


@caso
def cuenta_programa_vista(c):
    """Vista, 20 seconds with the program countdown: 20 down to 16, then the final line."""
    cuenta_programa(c, VISTA, "PROGRAMAR" + " " * 10)


# ---------------------------------------------------------------------------------------------
# Interruptions

@caso
def ctrl_c_cuenta(c):
    """Ctrl+C during the program countdown ends the run as SIGINT does: nothing is sent, no
    credits, the terminal is as it was."""
    ej = c.ejecutar(unidad_de(c, XP))
    confirmacion_xp(ej, 30)
    ej.escribir("1")
    ej.esperar(texto_en(28, 5, "Quedan 28 segundos   "))
    ej.teclas("C-c")
    ej.comprobar_fin("senal 2", 5)
    p = ej.pantalla()
    if p.contiene("Saliendo en") or not p.contiene("Quedan 2"):
        raise Fallo("after Ctrl+C the countdown should stay on screen, with no credits", p)
    ej.comprobar_terminal_restaurada("==*")
    ej.comprobar_comandos([])


@caso
def escritura_ajena_en_la_cuenta(c):
    """A broadcast written to the terminal during the program countdown (as wall writes one)
    does not send the count astray: it goes on in its place and nothing else changes. A stop
    and continue from outside (SIGSTOP, which the program never sees) then repaints the whole
    picture over the broadcast."""
    ej = c.ejecutar(unidad_de(c, XP))
    confirmacion_xp(ej, 30)
    ej.escribir("1")
    antes = ej.esperar(texto_en(28, 5, "Quedan 29 segundos   "))
    aviso = "Mensaje de difusión: el sistema se apagará"
    with open(ej.mostrar("#{pane_tty}"), "w", encoding="utf-8") as tty:
        tty.write(f"\r\n{aviso}\r\n")
    con_aviso = ej.esperar(en_pantalla(aviso), 5)

    def igual_salvo_la_cuenta(p, q):
        return all(p.fila(y) == q.fila(y) and
                   all(p.color_visible(x, y) == q.color_visible(x, y) for x in range(1, 81))
                   for y in range(1, 26) if y != 5)

    p = ej.esperar(texto_en(28, 5, "Quedan 26 segundos   "), 10)
    if not igual_salvo_la_cuenta(p, con_aviso):
        raise Fallo("after the broadcast the count wrote outside its row; the screen when "
                    f"the broadcast arrived was\n{con_aviso}", p)
    ej.senal(signal.SIGSTOP)
    time.sleep(0.5)
    ej.senal(signal.SIGCONT)
    ej.esperar(cuando("the whole picture back after the continue, the broadcast gone",
                      lambda p: igual_salvo_la_cuenta(p, antes) and p.hay(28, 5, "Quedan ")), 5)
    ej.teclas("C-c")
    ej.comprobar_fin("senal 2", 5)
    ej.comprobar_terminal_restaurada("==*")
    ej.comprobar_comandos([])


@caso
def ctrl_c_lectura(c):
    """Ctrl+C on the menu is just a key; typed into a number it ends the run as SIGINT does."""
    ej = c.ejecutar(unidad_de(c, VISTA))
    antes = menu(ej, VISTA)
    ej.teclas("C-c")
    time.sleep(1.0)
    p = ej.pantalla()
    if not ej.vivo() or p.filas != antes.filas:
        raise Fallo("Ctrl+C on the menu should only redraw the entries", p)
    elegir(ej)
    ej.esperar(texto_en(2, 5, "Escribe las horas: "))
    ej.escribir("1")
    ej.esperar(texto_en(2, 5, "Escribe las horas: 1"))
    ej.teclas("C-c")
    ej.comprobar_fin("senal 2", 5)
    if ej.pantalla().contiene("Saliendo en"):
        raise Fallo("no credits after Ctrl+C", ej.ultima)
    ej.comprobar_terminal_restaurada("==*")
    ej.comprobar_comandos([])


def senal_en_menu(c, numero):
    ej = c.ejecutar(unidad_de(c, XP, {"windows/MVXPER.KEY": "Ana"}))
    p = menu(ej, XP)
    if not p.hay(4, 2, "¡Bienvenido, Ana!"):
        raise Fallo('expected the greeting "¡Bienvenido, Ana!" at column 4, row 2', p)
    ej.senal(numero)
    ej.comprobar_fin(f"senal {numero}", 5)
    ej.comprobar_terminal_restaurada("==*")
    ej.comprobar_comandos([])


@caso
def senal_term(c):
    """SIGTERM while the menu waits: terminal restored, death by SIGTERM (a shell shows 143)."""
    senal_en_menu(c, signal.SIGTERM)


@caso
def senal_hup(c):
    """SIGHUP while the menu waits: terminal restored, death by SIGHUP (a shell shows 129)."""
    senal_en_menu(c, signal.SIGHUP)


@caso
def senal_usr1(c):
    """SIGUSR1, whose default too ends the process: terminal restored, death by SIGUSR1."""
    senal_en_menu(c, signal.SIGUSR1)


@caso
def senal_segv(c):
    """SIGSEGV sent from outside, as a crash would raise it: terminal restored, death by
    SIGSEGV."""
    senal_en_menu(c, signal.SIGSEGV)


# ---------------------------------------------------------------------------------------------
@caso
def programado_rechazado(c):
    """A Windows countdown that the tool refuses (1190, a shutdown already scheduled) is not
    wiped away by the credits: the tool's words stay, a yellow-on-blue line below them names
    the status, and the credits come about 3 seconds later."""
    ej = c.ejecutar(unidad_de(c, XP), estado_cmd=1190 % 256, salida_cmd="YA-PROGRAMADO\n")
    menu(ej, XP)
    elegir(ej)
    tiempo(ej, 5, 0, 1, 30)
    ej.esperar(texto_en(2, 6, "Los datos introducidos son: 0 horas 1 minutos 30 segundos"))
    ej.escribir("2")
    aviso = "No se pudo programar el apagado (código 1190)"
    p = ej.esperar(texto_en(1, 13, aviso), 10)
    visto = p.instante
    if not p.hay(1, 12, "YA-PROGRAMADO"):
        raise Fallo("the tool's output should stay at column 1 of row 12, above the line", p)
    colores(p, 1, 13, len(aviso), (14, 1), "the refusal line")
    p = ej.esperar(texto_en(1, 20, "Saliendo en "), FIN_MAX)
    comprobar_plazo("the credits came", esperar_comando(ej).t, visto, p.captada, 3, p)
    ej.comprobar_fin("salida 48", FIN_MAX)
    ej.comprobar_comandos([ordenes.programada_local(XP, 90)])


@caso
def cerrar_sesion_rechazado(c):
    """A log-off that fails (access denied, 5) says so below the countdown before the
    credits."""
    ej = c.ejecutar(unidad_de(c, VISTA), estado_cmd=5)
    menu(ej, VISTA)
    elegir(ej, "Up", "Up")
    ej.esperar(texto_en(2, 6, "Escribe las horas: "))
    ej.linea("0 0 1")
    ej.esperar(texto_en(2, 3, "Los datos son 0 horas 0 minutos 1 segundos"))
    ej.escribir("1")
    ej.esperar(texto_en(1, 5, "No se pudo cerrar la sesión (código 5)"), 10)
    ej.esperar(texto_en(1, 20, "Saliendo en "), FIN_MAX)
    ej.comprobar_fin("salida 48", FIN_MAX)
    ej.comprobar_comandos([ordenes.cerrar_sesion(VISTA)])


# Interpreters that misbehave, and careless parents

def interprete_propio(c, nombre, cuerpo):
    """A shell script of the case's own as COMSPEC."""
    ruta = c.dir / nombre
    ruta.write_text("#!/bin/sh\n" + cuerpo)
    ruta.chmod(0o755)
    return ruta


def anular_con(c, **opciones):
    """An XP run that chooses the cancel entry; its command is under way once the title shows."""
    ej = c.ejecutar(unidad_de(c, XP), **opciones)
    menu(ej, XP)
    elegir(ej, "Down")
    ej.esperar(texto_en(30, 3, "Anulandoooooo...."))
    return ej


def proceso_vivo(pid):
    """Running, not a zombie that nobody reaps."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, IndexError):
        return False


@caso
def orden_ctrl_c(c):
    """Ctrl+C while a command runs ends the interpreter and the program, as Ctrl+C does
    elsewhere: death by SIGINT, no credits, the terminal as it was."""
    pid = c.dir / "pid-interprete"
    ej = anular_con(c, interprete=interprete_propio(
        c, "lento", f"echo $$ > '{pid}.tmp'; mv '{pid}.tmp' '{pid}'; exec sleep 60\n"))
    limite = time.monotonic() + 10
    while not pid.exists() and time.monotonic() < limite:
        time.sleep(0.05)
    if not pid.exists():
        raise Fallo("the interpreter did not start", ej.pantalla())
    ej.teclas("C-c")
    ej.comprobar_fin("senal 2", 5)
    if ej.pantalla().contiene("Saliendo en"):
        raise Fallo("no credits after Ctrl+C", ej.ultima)
    ej.comprobar_terminal_restaurada("==*")
    limite = time.monotonic() + 3
    while proceso_vivo(int(pid.read_text())) and time.monotonic() < limite:
        time.sleep(0.05)
    if proceso_vivo(int(pid.read_text())):
        os.kill(int(pid.read_text()), signal.SIGKILL)
        raise Fallo("the interpreter was still running after Ctrl+C")


@caso
def orden_que_inunda(c):
    """An interpreter that writes without end (yes) neither grows the program nor keeps it:
    its memory stays small, and Ctrl+C ends both at once."""
    yes = shutil.which("yes")
    if yes is None:
        raise Fallo("yes(1) is needed for this case")
    ej = anular_con(c, interprete=yes)
    time.sleep(3)
    with open(f"/proc/{ej.pid()}/status") as f:
        kib = next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))
    if kib > 32 * 1024:
        raise Fallo(f"the program holds {kib} KiB after 3 s of a flooding interpreter", ej.pantalla())
    ej.teclas("C-c")
    ej.comprobar_fin("senal 2", 5)
    ej.comprobar_terminal_restaurada("==*")


@caso
def orden_deja_un_hijo(c):
    """An interpreter that leaves a child holding its output ((sleep 20 &); exit 0): the run
    goes on when the interpreter has exited, with what it wrote."""
    ej = anular_con(c, interprete=interprete_propio(
        c, "padre", "(sleep 20 &)\necho HECHO-YA\nexit 0\n"))
    ej.esperar(texto_en(30, 4, "Ya no se durmará!"), 5)
    ej.esperar(en_pantalla("HECHO-YA"), 1)
    creditos(ej)


@caso
def sigchld_ignorado(c):
    """Started by a parent that ignores SIGCHLD, the program still gets the command's status:
    the cancel that worked is shown as such."""
    ej = anular_con(c, ignoradas=("SIGCHLD",))
    ej.esperar(texto_en(30, 4, "Ya no se durmará!"), 10)
    creditos(ej)
    ej.comprobar_comandos([ordenes.anular_local(XP)])


@caso
def sin_descriptores(c):
    """ulimit -n 4 leaves no descriptor for the program's own needs: a clear message and
    status 2, no abort, the terminal as it was."""
    ej = c.ejecutar(unidad_de(c, XP), limite_archivos=4)
    ej.comprobar_fin("salida 2", 10)
    ej.esperar(en_pantalla("no quedan descriptores de archivo libres"), 5)
    ej.comprobar_terminal_restaurada("durmar:")


# ---------------------------------------------------------------------------------------------
# Terminal size

def aviso_de_tamano(p):
    texto = " ".join(f.strip() for f in p.filas)
    return (re.search(r"80\D{1,20}25", texto) is not None
            and "OPCIONES" not in texto and "==*" not in texto)


AVISO = cuando("the notice that the window is too small (naming 80 x 25), and no picture",
               aviso_de_tamano)


@caso
def ventana_80x24(c):
    """Started in 80x24: the notice during the intro; enlarged, the picture comes back with the
    intro's timing undisturbed, and the menu answers keys."""
    ej = c.ejecutar(unidad_de(c, XP), alto=24)
    ej.esperar(AVISO, 10)
    time.sleep(1.0)
    ej.redimensionar(80, 25)
    ej.esperar(cuando("the notice gone once the window is large enough",
                      lambda p: not aviso_de_tamano(p)), 3)
    ej.esperar(texto_en(26, 8, "DURMAR Versión 8.0 BUILD 07/04/07"), 20)
    p = menu(ej, XP)
    comprobar_intervalo("the menu came", time.monotonic() - ej.inicio, 7.0, INTRO_MAX, p)
    ej.teclas("Down")
    ej.esperar(texto_en(10, 9, ">Anular el Apagado automático"), 10)
    ej.teclas("Enter")
    ej.esperar(texto_en(30, 4, "Ya no se durmará!"), 10)
    creditos(ej)
    ej.comprobar_comandos([ordenes.anular_local(XP)])


@caso
def ventana_100x30(c):
    """A terminal larger than the screen, full of earlier text: the first clear leaves none of
    it beside or below the 80x25 screen, those cells blank in the terminal's own colours."""
    previas = [f"texto previo {n:02d} ".ljust(100, "#") for n in range(1, 29)]
    ej = c.ejecutar(unidad_de(c, XP), ancho=100, alto=30,
                    previo="".join(linea + "\n" for linea in previas))
    p = ej.esperar(cuando("the earlier text beside the screen",
                          lambda p: p.fila(1)[80:] == "#" * 20), 10)
    p = ej.esperar(texto_en(26, 8, "DURMAR Versión 8.0 BUILD 07/04/07"), 20)
    fuera = [(x, y) for y in range(1, 31) for x in range(81 if y <= 25 else 1, 101)]
    sucias = [(x, y) for x, y in fuera if p.en(x, y, 1) != " " or p.color(x, y) != (None, None)]
    if sucias:
        raise Fallo(f"earlier text or colour left outside the screen at {sucias[:5]} "
                    f"({len(sucias)} cells)", p)
    colores(p, 26, 8, 33, (4, 1), "title screen version line")
    p = menu(ej, XP)
    ej.teclas("Down")
    ej.esperar(texto_en(10, 9, ">Anular el Apagado automático"), 10)
    ej.teclas("Enter")
    creditos(ej, terminal=False)


@caso
def ventana_60x20(c):
    """Shrunk to 60x20 on the menu: the notice; back to 80x25, the same picture, and the run
    goes on."""
    ej = c.ejecutar(unidad_de(c, XP))
    antes = menu(ej, XP)
    ej.redimensionar(60, 20)
    ej.esperar(AVISO, 10)
    ej.redimensionar(80, 25)
    p = ej.esperar(cuando("the menu repainted exactly as before",
                          lambda p: p.igual_a(antes)), 10)
    elegir(ej)
    ej.esperar(texto_en(38, 2, "PROGRAMAR WIN 2000/XP/2003 Server"))
    tiempo(ej, 5, 0, 0, 5)
    ej.esperar(texto_en(2, 11, "> Pulsa 4 para cancelar"))
    ej.escribir("4")
    creditos(ej)
    ej.comprobar_comandos([])


# ---------------------------------------------------------------------------------------------
# Greeting file with terminal controls

@caso
def saludo_con_escapes(c):
    """Escape sequences and control bytes in the greeting show as CP850 glyphs; the terminal
    is not driven by them (no title change, no clear, no colour change), CR is dropped and
    Ctrl+Z ends the text."""
    saludo = b"\x1b[2J\x1b]0;PWNED\x07\x1b[31mRojo\x9b2J\x7f\x08\r\x1aOCULTO"
    ej = c.ejecutar(unidad_de(c, XP, {"windows/MVXPER.KEY": saludo}))
    titulo = ej.mostrar("#{pane_title}")
    p = menu(ej, XP, titulo=False)
    glifos = "←[2J←]0;PWNED•←[31mRojoø2J⌂◘"
    esperada = list("|" + " " * 77 + "|" + " ")
    esperada[29:29 + 27] = "WINDOWS 2000/XP/2003 Server"
    barra = "¡Bienvenido, " + glifos + "!"
    esperada[3:3 + len(barra)] = barra
    esperada = "".join(esperada)
    if p.fila(2) != esperada:
        raise Fallo(f"row 2 expected exactly:\n   |{esperada}|", p)
    colores(p, 4, 2, len(barra), (14, 4), "greeting")
    if ej.mostrar("#{pane_title}") != titulo:
        raise Fallo(f'the pane title changed from "{titulo}" to "{ej.mostrar("#{pane_title}")}"',
                    p)
    if not (p.fila(1).startswith("*=====") and p.hay(78, 1, "=*")
            and p.hay(1, 3, "|" + " " * 77 + "|")
            and p.hay(10, 9, "Anular el Apagado automático ")):
        raise Fallo("the rest of the menu should be intact", p)
    colores(p, 10, 9, 29, (14, 2), "menu entry 2 after the greeting")
    if p.contiene("OCULTO"):
        raise Fallo("the greeting should end at the Ctrl+Z byte", p)


# ---------------------------------------------------------------------------------------------
# Keys typed ahead, long delays

@caso
def teclas_durante_intro(c):
    """Down Down Enter typed during the intro wait in the queue: the intro plays out, then the
    menu takes them and opens the log-off screen."""
    ej = c.ejecutar(unidad_de(c, XP))
    time.sleep(1.0)
    ej.teclas("Down", "Down", "Enter")
    ej.esperar(texto_en(26, 8, "DURMAR Versión 8.0 BUILD 07/04/07"), 20)
    p = ej.esperar(texto_en(30, 2, "CERRAR SESIÓN 2000/XP/2003 Server"), INTRO_MAX)
    comprobar_intervalo("the log-off screen came", time.monotonic() - ej.inicio, 7.0, INTRO_MAX, p)
    ej.esperar(texto_en(2, 6, "Escribe las horas: "))
    tiempo(ej, 6, 0, 0, 1)
    ej.esperar(texto_en(2, 7, "Pulsa 3 para salir"))
    ej.escribir("3")
    creditos(ej)
    ej.comprobar_comandos([])


@caso
def diez_horas(c):
    """Ten hours with the Windows countdown (XP) is 36000 seconds, not a wrapped number."""
    ej = c.ejecutar(unidad_de(c, XP))
    menu(ej, XP)
    elegir(ej)
    tiempo(ej, 5, 10, 0, 0)
    ej.esperar(texto_en(2, 6, "Los datos introducidos son: 10 horas 0 minutos 0 segundos"))
    ej.escribir("2")
    creditos(ej)
    ej.comprobar_comandos([ordenes.programada_local(XP, 36000)])


# ---------------------------------------------------------------------------------------------
# The stand-in in place of Windows' tools

@caso
def sustituto(c):
    """Without COMSPEC the stand-in beside the program plays the tools: a shutdown scheduled
    with the Windows countdown stays pending on drive C:, its simulated notice readable for
    three seconds, and a later run cancels it."""
    if os.path.dirname(c.sustituto) != os.path.dirname(c.programa):
        raise Fallo(f"the stand-in {c.sustituto} should be beside the program {c.programa}")
    u = unidad_de(c, XP)

    def preguntar(linea):
        r = subprocess.run([c.sustituto, "/c", linea], capture_output=True, timeout=10,
                           env={**os.environ, "DURMAR_DRIVE_C": str(u.raiz)})
        return r.returncode

    ej = c.ejecutar(u, interprete=False)
    confirmacion_xp(ej, 90)
    antes = time.time()
    ej.escribir("2")
    # A simulation is seen as one: the stand-in's answer stays three seconds before the credits.
    p = ej.esperar(en_pantalla("Simulación: "), 10)
    fin = ej.esperar(texto_en(1, 20, "Saliendo en "), FIN_MAX)
    comprobar_plazo("the credits came", antes, p.instante, fin.captada, 3, p)
    creditos(ej, terminal=False)
    if preguntar("shutdown -s -f -t 30") != 1190 % 256:
        raise Fallo("after the run a shutdown should be pending: the stand-in should refuse a "
                    "second one with 1190")
    otra = c.ejecutar(u, interprete=False)
    menu(otra, XP)
    elegir(otra, "Down")
    otra.esperar(texto_en(30, 4, "Ya no se durmará!"), 10)
    creditos(otra, terminal=False)
    if preguntar("shutdown -a") != 1116 % 256:
        raise Fallo("after the cancel nothing should be pending: the stand-in should answer 1116")


# ---------------------------------------------------------------------------------------------
# Without a terminal

@caso
def sin_terminal(c):
    """Without a terminal on standard input, or on standard output, the program refuses to
    start with a message and a status other than 0 and 48, drawing nothing."""
    unidad = tempfile.mkdtemp(dir=c.dir)
    registro = os.path.join(c.dir, "comandos.jsonl")
    entorno = {**os.environ, "DURMAR_DRIVE_C": unidad, "COMSPEC": str(AQUI / "registrador.py"),
               "E2E_REGISTRO": registro, "TERM": "xterm-256color"}
    maestro, esclavo = pty.openpty()
    try:
        for nombre, entrada in (("stdin /dev/null", subprocess.DEVNULL),
                                ("stdout a pipe", esclavo)):
            r = subprocess.run([c.programa], stdin=entrada, capture_output=True, env=entorno,
                               timeout=15)
            salida = r.stdout + r.stderr
            if r.returncode in (0, 48) or r.returncode < 0:
                raise Fallo(f"{nombre}: expected a refusal with a status other than 0 and 48, "
                            f"got {r.returncode}; output {salida!r}")
            if not salida.strip():
                raise Fallo(f"{nombre}: the refusal should say why; nothing was written")
            if b"\x1b" in salida:
                raise Fallo(f"{nombre}: no picture may be drawn without a terminal: {salida!r}")
    finally:
        os.close(maestro)
        os.close(esclavo)
    if os.path.exists(registro):
        raise Fallo("no command may run without a terminal")
