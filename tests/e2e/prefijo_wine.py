"""A Wine prefix as a given Windows: 64 bits as Wine makes it by default, or 32 bits
(WINEARCH=win32, Debian's wine32:i386) set to an older Windows through `winecfg -v`, which
`cmd /c ver` must then report, so that a test claiming to run as Windows XP did."""

import subprocess

# What `winecfg -v` is told for each Windows, and the version `ver` then gives.
SISTEMAS = {"winxp": "5.1", "win2k": "5.0"}


class PrefijoFallido(Exception):
    pass


def variables(sistema):
    """The environment a prefix for that Windows needs from its first start on."""
    return {"WINEARCH": "win32"} if sistema in SISTEMAS else {}


def preparar(entorno, sistema=None):
    """Makes the prefix of `entorno` (WINEPREFIX set, the variables above among them) and sets
    its Windows; waits until Wine's server has gone, so that nothing of it is timed."""
    subprocess.run(["wineboot", "--init"], env=entorno, check=True, timeout=300,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if sistema is not None:
        subprocess.run(["winecfg", "-v", sistema], env=entorno, check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        r = subprocess.run(["wine", "cmd", "/c", "ver"], env=entorno, capture_output=True,
                           timeout=120, check=False)
        dicho = r.stdout.decode("ascii", "replace").strip()
        if f" {SISTEMAS[sistema]}." not in dicho:
            raise PrefijoFallido(f"the prefix set to {sistema} answers `ver` with {dicho!r}")
    subprocess.run(["wineserver", "-w"], env=entorno, check=False, timeout=120)
