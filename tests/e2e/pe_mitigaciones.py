"""What Windows' loader reads from an .exe's headers before it runs a line of it, checked with
Debian's python3-pefile: ASLR (dynamic base, with the relocations that moving the image needs,
and in a 64-bit image high-entropy VA) and DEP (NX compatible); and for a 32-bit image, the
machine, subsystem and system versions and imports of the oldest Windows it is promised to:
a PE32 image for i386 asking for no newer subsystem or system than NT 5.0 (Windows 2000, whose
loader refuses newer ones, as XP's refuses anything after 5.1), and importing nothing that
Windows 2000 lacks (the first-Windows-per-import table of leeme.py).

    /usr/bin/python3 tests/e2e/pe_mitigaciones.py <exe>...
"""

import sys
from pathlib import Path

import pefile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parent))

from leeme import AMD64, I386, NOMBRES, primer_windows  # noqa: E402
from pe_recursos import Fallo  # noqa: E402

PE32, PE32_MAS = 0x10B, 0x20B
RELOCALIZACIONES_QUITADAS = 0x0001
ALTA_ENTROPIA = 0x0020
BANDERAS = {0x0040: "dynamic base", 0x0100: "NX compatible"}
DIRECTORIO_DE_RELOCALIZACIONES = 5
CONSOLA = 3  # IMAGE_SUBSYSTEM_WINDOWS_CUI
# The oldest Windows each kind of image is promised to.
MAS_ANTIGUO = {I386: (5, 0)}


def faltas(ruta):
    pe = pefile.PE(ruta)
    maquina = pe.FILE_HEADER.Machine
    cabecera = pe.OPTIONAL_HEADER
    if (maquina, cabecera.Magic) not in ((I386, PE32), (AMD64, PE32_MAS)):
        return [f"machine {maquina:#x} with a {cabecera.Magic:#x} header: neither a PE32 image "
                "for i386 nor a PE32+ one for x64"]
    banderas = dict(BANDERAS)
    if maquina == AMD64:
        banderas[ALTA_ENTROPIA] = "high-entropy VA"
    lista = [f"no {nombre}" for bit, nombre in banderas.items()
             if not cabecera.DllCharacteristics & bit]
    reubicacion = cabecera.DATA_DIRECTORY[DIRECTORIO_DE_RELOCALIZACIONES]
    if pe.FILE_HEADER.Characteristics & RELOCALIZACIONES_QUITADAS or reubicacion.Size == 0:
        lista.append("no relocations, so it can only load at its preferred address")
    if maquina in MAS_ANTIGUO:
        lista += faltas_para(pe, MAS_ANTIGUO[maquina])
    return lista


def faltas_para(pe, version):
    """What keeps the image from loading on the Windows of that NT version."""
    cabecera = pe.OPTIONAL_HEADER
    lista = []
    if cabecera.Subsystem != CONSOLA:
        lista.append(f"subsystem {cabecera.Subsystem}, not the console's")
    for que, pedida in (("subsystem", (cabecera.MajorSubsystemVersion,
                                       cabecera.MinorSubsystemVersion)),
                        ("system", (cabecera.MajorOperatingSystemVersion,
                                    cabecera.MinorOperatingSystemVersion))):
        if pedida > version:
            lista.append(f"{que} version {pedida[0]}.{pedida[1]:02}, newer than "
                         f"{NOMBRES[version]}'s {version[0]}.{version[1]:02}")
    try:
        desde = primer_windows(pe)
    except Fallo as f:
        return lista + [str(f)]
    if desde > version:
        lista.append(f"imports functions that only {NOMBRES[desde]} and later have")
    return lista


def main():
    if len(sys.argv) < 2:
        print("usage: pe_mitigaciones.py <exe>...")
        return 2
    fallos = 0
    for ruta in sys.argv[1:]:
        lista = faltas(ruta)
        if lista:
            print(f"FALLO pe: {ruta}: {', '.join(lista)}")
            fallos += 1
        else:
            pe = pefile.PE(ruta, fast_load=True)
            desde = (f"; loads from {NOMBRES[MAS_ANTIGUO[pe.FILE_HEADER.Machine]]} on"
                     if pe.FILE_HEADER.Machine in MAS_ANTIGUO else "")
            print(f"ok   pe: {ruta}: ASLR and DEP{desde}")
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
