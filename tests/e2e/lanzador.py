#!/usr/bin/env python3
"""Runs the program in the foreground of the pane and writes how it ended.

A shell's `$?` cannot tell an exit with status 143 from a death by SIGTERM; this launcher can.
It writes the child's pid to E2E_DIR/pid once started, and "salida N" or "senal N" to
E2E_DIR/estado.tmp when the child is gone (the pane's script renames it afterwards).
"""

import os
import resource
import signal
import sys


def escribir(ruta: str, texto: str) -> None:
    temporal = ruta + ".parcial"
    with open(temporal, "w") as f:
        f.write(texto)
    os.rename(temporal, ruta)


def main() -> int:
    carpeta = os.environ["E2E_DIR"]
    programa = os.environ["DURMAR"]
    pid = os.fork()
    if pid == 0:
        # Python ignores SIGPIPE; an exec would pass that on to the program.
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
        # A case may start it as a careless parent would: with signals ignored, or with few
        # files to open. A crash a case causes leaves no core behind.
        for nombre in filter(None, os.environ.get("E2E_IGNORADAS", "").split(",")):
            signal.signal(getattr(signal, nombre), signal.SIG_IGN)
        if os.environ.get("E2E_LIMITE_ARCHIVOS"):
            limite = int(os.environ["E2E_LIMITE_ARCHIVOS"])
            resource.setrlimit(resource.RLIMIT_NOFILE, (limite, limite))
        resource.setrlimit(resource.RLIMIT_CORE, (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))
        try:
            os.execv(programa, [programa])
        finally:
            os._exit(127)
    escribir(os.path.join(carpeta, "pid"), str(pid))
    _, estado = os.waitpid(pid, 0)
    if os.WIFSIGNALED(estado):
        fin = f"senal {os.WTERMSIG(estado)}"
    else:
        fin = f"salida {os.WEXITSTATUS(estado)}"
    escribir(os.path.join(carpeta, "estado.tmp"), fin)
    return 0


if __name__ == "__main__":
    sys.exit(main())
