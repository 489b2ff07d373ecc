"""A locale of the tests' own, made with localedef into a folder of theirs (which LOCPATH then
names), so that the machine's own locales are left alone."""

import shutil
import subprocess


def hacer_locale(carpeta, nombre, fuente, mapa, plazo=60):
    """Makes `nombre` in `carpeta` from the source `fuente` and the character map `mapa`, once;
    False where localedef cannot make it here (Debian's package locales has the sources)."""
    destino = carpeta / nombre
    if (destino / "LC_CTYPE").exists():
        return True
    if shutil.which("localedef") is None:
        return False
    r = subprocess.run(["localedef", "-i", fuente, "-f", mapa, str(destino)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=plazo)
    return r.returncode <= 1 and (destino / "LC_CTYPE").exists()  # 1: warnings only
