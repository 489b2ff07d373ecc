"""The command lines the program sends, as its interpreter receives them (in UTF-8): the one
copy of the fourteen rows, seven per dialect, that the Python suites compare against. The C++
table test (tests/unit/comandos_test.cpp) holds the same rows, in CP850, byte for byte.

Importable from tests/e2e and, with that folder on sys.path, from tests/logind.
"""

import re

XP = "xp"
VISTA = "vista"

COMENTARIO_XP = "Para anularme ejecuta durmar 8.0 y selecciona anular apagado"
COMENTARIO_REMOTO = "Se ha programado un apagado remoto"
COMENTARIO_FINAL_REMOTO = "Apagado automático remoto quedan 15 seg"


def comentario_vista(segundos):
    return f"Para anular ejecuta durmar y selecciona anular apagado.Qdan {segundos}seg"


def programada_local(familia, t):
    if familia == XP:
        return f'shutdown -s -f -t {t} -c "{COMENTARIO_XP}"'
    return f'shutdown /s /f /t {t} /c "{comentario_vista(t)}"'


def final_local(familia):
    """The line sent when the program's own countdown ends: 15 seconds of Windows' own."""
    return programada_local(familia, 15)


def anular_local(familia):
    return "shutdown -a" if familia == XP else "shutdown /a"


def cerrar_sesion(familia):
    return "logoff" if familia == XP else "shutdown /l /f"


def _remota(familia, host, t, comentario):
    if familia == XP:
        return f'shutdown -s -f -t {t} -m \\\\{host} -c "{comentario}"'
    return f'shutdown /s /f /t {t} /m {host} /c "{comentario}"'


def programada_remota(familia, host, t):
    return _remota(familia, host, t, COMENTARIO_REMOTO)


def final_remota(familia, host):
    return _remota(familia, host, 15, COMENTARIO_FINAL_REMOTO)


def anular_remota(familia, host):
    return f"shutdown -a -m \\\\{host}" if familia == XP else f"shutdown /a /m {host}"


def argumentos(linea):
    """The arguments a Windows program receives for one of these lines: split at blanks, a
    quoted comment whole and without its quotes. Their only quotes are the comment's, and no
    backslash stands before a quote, so Windows' rules come down to this."""
    return [citado or suelto for citado, suelto in re.findall(r'"([^"]*)"|(\S+)', linea)]
