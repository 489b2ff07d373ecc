"""ASLR and DEP as Windows reads them from an .exe's headers, checked with Debian's
python3-pefile: a 64-bit image that may be loaded at any address (dynamic base, with the
relocations that moving it needs), anywhere in the 64-bit space (high-entropy VA), and whose
data never runs (NX compatible).

    /usr/bin/python3 tests/e2e/pe_mitigaciones.py <exe>...
"""

import sys

import pefile

PE32_MAS = 0x20B
RELOCALIZACIONES_QUITADAS = 0x0001
BANDERAS = {0x0020: "high-entropy VA", 0x0040: "dynamic base", 0x0100: "NX compatible"}
DIRECTORIO_DE_RELOCALIZACIONES = 5


def faltas(ruta):
    pe = pefile.PE(ruta, fast_load=True)
    if pe.OPTIONAL_HEADER.Magic != PE32_MAS:
        return ["not a 64-bit (PE32+) image"]
    caracteristicas = pe.OPTIONAL_HEADER.DllCharacteristics
    lista = [f"no {nombre}" for bit, nombre in BANDERAS.items() if not caracteristicas & bit]
    reubicacion = pe.OPTIONAL_HEADER.DATA_DIRECTORY[DIRECTORIO_DE_RELOCALIZACIONES]
    if pe.FILE_HEADER.Characteristics & RELOCALIZACIONES_QUITADAS or reubicacion.Size == 0:
        lista.append("no relocations, so it can only load at its preferred address")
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
            print(f"ok   pe: {ruta}: ASLR (dynamic base, high-entropy VA) and DEP (NX)")
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
