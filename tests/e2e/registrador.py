#!/usr/bin/env python3
"""Stands in for the command interpreter in end-to-end runs.

Invoked as `$COMSPEC /c <line>`. Appends one JSON record per call to the file named by
E2E_REGISTRO: the time of the call, the raw argv and the words after "/c" joined by blanks,
both kept byte for byte (hex) so that the encoding of the line can be checked. Optionally
prints E2E_SALIDA_CMD (as the real tools print their notices) and exits with E2E_ESTADO_CMD.
"""

import json
import os
import sys
import time


def main() -> int:
    instante = time.time()
    argv = [os.fsencode(a) for a in sys.argv[1:]]
    palabras = argv[1:] if argv[:1] in ([b"/c"], [b"/C"]) else argv
    linea = b" ".join(palabras)
    registro = {
        "t": instante,
        "argv_hex": [a.hex() for a in argv],
        "linea_hex": linea.hex(),
    }
    fd = os.open(os.environ["E2E_REGISTRO"], os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    try:
        os.write(fd, (json.dumps(registro) + "\n").encode())
    finally:
        os.close(fd)
    salida = os.environ.get("E2E_SALIDA_CMD")
    if salida:
        sys.stdout.write(salida)
        sys.stdout.flush()
    return int(os.environ.get("E2E_ESTADO_CMD", "0"))


if __name__ == "__main__":
    sys.exit(main())
