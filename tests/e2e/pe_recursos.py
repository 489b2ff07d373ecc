"""What Windows reads from durmar.exe without running it: the version resource, the manifest
and the icon, checked in the file itself with Debian's python3-pefile.

    /usr/bin/python3 tests/e2e/pe_recursos.py <durmar.exe> <version>
"""

import re
import struct
import sys

import pefile

TEXTOS = {
    "CompanyName": "Durmar",
    "FileDescription": "Programa o anula el apagado del ordenador",
    "InternalName": "durmar",
    "OriginalFilename": "durmar.exe",
    "ProductName": "Durmar",
}
# The systems the manifest names (supportedOS), each with the names a reader knows it by.
SISTEMAS = {"35138b9a-5d96-4fbd-8e2d-a2440225f93a": ("7",),
            "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38": ("8",),
            "1f676c76-80e1-4239-95bb-83d0f6d0da78": ("8.1",),
            "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a": ("10", "11")}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class Fallo(Exception):
    pass


def recursos(pe, tipo):
    """The data of every resource of that type."""
    datos = []
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if t.id != tipo:
            continue
        for nombre in t.directory.entries:
            for idioma in nombre.directory.entries:
                d = idioma.data.struct
                datos.append(pe.get_data(d.OffsetToData, d.Size))
    return datos


def version(pe, esperada):
    textos = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        if info.Key == b"StringFileInfo":
            for tabla in info.StringTable:
                textos.update({k.decode(): v.decode() for k, v in tabla.entries.items()})
    deseados = {**TEXTOS, "FileVersion": esperada, "ProductVersion": esperada}
    for clave, valor in deseados.items():
        if textos.get(clave) != valor:
            raise Fallo(f"version resource: {clave} is {textos.get(clave)!r}, expected {valor!r}")
    if "Copyright" not in textos.get("LegalCopyright", "") or \
            "MIT" not in textos.get("LegalCopyright", ""):
        raise Fallo(f"version resource: LegalCopyright {textos.get('LegalCopyright')!r}")
    fijo = pe.VS_FIXEDFILEINFO[0]
    numeros = [int(x) for x in esperada.split(".")] + [0]
    for ms, ls, que in ((fijo.FileVersionMS, fijo.FileVersionLS, "file"),
                        (fijo.ProductVersionMS, fijo.ProductVersionLS, "product")):
        if [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF] != numeros[:4]:
            raise Fallo(f"version resource: the {que} version numbers differ from {esperada}")


def texto_del_manifiesto(pe):
    todos = recursos(pe, RT_MANIFEST)
    if len(todos) != 1:
        raise Fallo(f"{len(todos)} manifests, expected one")
    return todos[0].decode("utf-8")


def sistemas_del_manifiesto(texto):
    return set(re.findall(r'supportedOS\s+Id="\{([0-9a-f-]+)\}"', texto))


# The processor a manifest's identity must name for each machine: the loader refuses an image
# whose manifest names another.
PROCESADORES = {0x14C: "x86", 0x8664: "amd64"}


def manifiesto(pe):
    texto = texto_del_manifiesto(pe)
    procesador = re.findall(r'processorArchitecture="([^"]+)"', texto)
    if procesador != [PROCESADORES.get(pe.FILE_HEADER.Machine)]:
        raise Fallo(f"manifest: processorArchitecture {procesador} in an image for machine "
                    f"{pe.FILE_HEADER.Machine:#x}")
    niveles = re.findall(r'requestedExecutionLevel\s+level="([^"]+)"', texto)
    if niveles != ["asInvoker"]:
        raise Fallo(f"manifest: execution level {niveles}, expected asInvoker")
    sistemas = sistemas_del_manifiesto(texto)
    if sistemas != set(SISTEMAS):
        raise Fallo(f"manifest: supportedOS {sorted(sistemas)}, expected Windows 7 to 11")
    if "activeCodePage" in texto:
        raise Fallo("manifest: it changes the code page (activeCodePage)")


def icono(pe):
    grupos = recursos(pe, RT_GROUP_ICON)
    if len(grupos) != 1:
        raise Fallo(f"{len(grupos)} icon groups, expected one")
    g = grupos[0]
    _, tipo, cuenta = struct.unpack_from("<HHH", g)
    lados = sorted(g[6 + 14 * i] or 256 for i in range(cuenta))
    if tipo != 1 or lados != [16, 32, 48]:
        raise Fallo(f"icon: sizes {lados}, expected 16, 32 and 48")
    if len(recursos(pe, RT_ICON)) != cuenta:
        raise Fallo("icon: the group names images that are not there")


def main():
    exe, esperada = sys.argv[1], sys.argv[2]
    try:
        pe = pefile.PE(exe)
        version(pe, esperada)
        manifiesto(pe)
        icono(pe)
    except Fallo as f:
        print(f"FALLO pe: {f}")
        return 1
    print(f"ok   pe: version resource, manifest ({PROCESADORES[pe.FILE_HEADER.Machine]}, "
          "asInvoker, Windows 7 to 11), icon 16/32/48")
    return 0


if __name__ == "__main__":
    sys.exit(main())
