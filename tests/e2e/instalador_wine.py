#!/usr/bin/env python3
"""The MSI as Windows Installer carries it out: Wine's own msiexec, in a Wine prefix of this
test's own (made here and deleted at the end), installs the package silently, the installed
durmar.exe answers --version, the Start menu shortcut and the installed programs' entry are
there with the right version; a package of a higher version, built here from the build's own
WiX source, replaces it; the older package then refuses to go over the newer one; removal
leaves nothing behind. The installed durmar.exe is the ZIP's, byte for byte.

    python3 tests/e2e/instalador_wine.py <build-windows directory> <version> [carpeta]

With `carpeta`, the same for a folder an administrator chose: installed there, upgraded there
and removed from there.

With --windows winxp, the 32-bit build's package (durmar-<version>-windows32.msi) in a 32-bit
prefix set to Windows XP, whose msiexec takes it as XP's Windows Installer would:

    python3 tests/e2e/instalador_wine.py <build-windows32 directory> <version> --windows winxp
"""

import argparse
import concurrent.futures
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parent))

import prefijo_wine  # noqa: E402

WIX = "http://schemas.microsoft.com/wix/2006/wi"
ARCHIVOS = ["LEEME.txt", "LICENSE.txt", "durmar.exe"]
DESINSTALAR = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
PRODUCTOS = r"HKLM\Software\Classes\Installer\Products"
REGISTRO_DEL_INSTALADOR = [r"HKLM\Software\Classes\Installer",
                           r"HKLM\Software\Microsoft\Windows\CurrentVersion\Installer"]
# Each build's package, by the processor wixl builds it for.
ARQUITECTURAS = {None: ("windows", "x64"), "winxp": ("windows32", "x86"),
                 "win2k": ("windows32", "x86")}
NEGADA = ("Ya está instalada una versión más reciente de Durmar. Desinstálela antes de "
          "instalar esta.")


class Fallo(Exception):
    pass


class Wine:
    """A prefix of its own, with Wine's first-start helpers (Mono, Gecko, the desktop menus
    that winemenubuilder would write into this machine's own menus) turned off."""

    def __init__(self, trabajo, sistema=None):
        self.prefijo = trabajo / "prefijo"
        self.c = self.prefijo / "drive_c"
        self.sistema = sistema
        self.entorno = dict(os.environ, WINEPREFIX=str(self.prefijo), WINEDEBUG="-all",
                            WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=",
                            DISPLAY="", XDG_DATA_HOME=str(trabajo / "xdg"),
                            **prefijo_wine.variables(sistema))

    def __call__(self, *args, tiempo=120):
        return subprocess.run(["wine", *args], env=self.entorno, capture_output=True,
                              timeout=tiempo, check=False)

    def iniciar(self):
        if self.sistema is not None:
            prefijo_wine.preparar(self.entorno, self.sistema)
            return
        r = subprocess.run(["wineboot", "--init"], env=self.entorno, capture_output=True,
                           timeout=300, check=False)
        if r.returncode != 0:
            raise Fallo(f"wineboot --init failed ({r.returncode}): {r.stderr[-400:]!r}")

    def msiexec(self, orden, msi, registro):
        """msiexec's exit status, with its verbose log kept for the failure's message."""
        r = self("msiexec", orden, windows(msi), "/qn", "/l*v", windows(registro))
        return r.returncode

    def a_la_vez(self, *llamadas):
        """The answers of independent calls, made at the same time: each start of Wine takes
        a second or two."""
        with concurrent.futures.ThreadPoolExecutor(len(llamadas)) as hilos:
            return [f.result() for f in [hilos.submit(*llamada) for llamada in llamadas]]

    def claves(self, ruta, vista=64):
        """Every key below a registry key of one view (64 or 32 bits), by its name under it,
        with its values as a dict: one `reg query /s`, since each start of Wine costs a second.
        The view is named: where wine32 is installed beside wine64, `wine reg` is the 32-bit
        reg.exe, which would otherwise read the 32-bit view."""
        r = self("reg", "query", ruta, "/s", f"/reg:{vista}", tiempo=30)
        prefijo = ruta.replace("HKLM", "HKEY_LOCAL_MACHINE", 1).lower() + "\\"
        claves, actual = {}, None
        for linea in r.stdout.decode("utf-8", "replace").splitlines():
            linea = linea.strip()
            partes = linea.split(None, 2)
            if linea.lower().startswith(prefijo):
                actual = claves.setdefault(linea[len(prefijo):], {})
            elif actual is not None and len(partes) >= 2 and partes[1].startswith("REG_"):
                actual[partes[0]] = partes[2] if len(partes) == 3 else ""
        return claves

    def ruta_unix(self, ruta_windows):
        assert ruta_windows[:3].upper() == "C:\\", ruta_windows
        return self.c.joinpath(*[p for p in ruta_windows[3:].split("\\") if p])


def windows(ruta):
    """A host path as Wine's drive Z: shows it."""
    return "Z:" + str(Path(ruta).resolve()).replace("/", "\\")


def registro_de(archivo):
    """msiexec's log, as much of it as says why (UTF-16 or the ANSI code page)."""
    if not archivo.exists():
        return "(no log)"
    datos = archivo.read_bytes()
    texto = datos.decode("utf-16") if datos[:2] == b"\xff\xfe" else datos.decode("cp1252")
    return texto


def tabla(msi, nombre):
    r = subprocess.run(["msiinfo", "export", str(msi), nombre], capture_output=True, text=True,
                       check=False)
    if r.returncode != 0 or "\t" not in r.stdout:
        raise Fallo(f"msiinfo cannot read the {nombre} table of {msi.name}: {r.stderr}")
    return [linea.split("\t") for linea in r.stdout.splitlines()[3:]]


def guid_empaquetado(codigo):
    """The form Windows Installer keys its products by: each part of the GUID reversed, the
    last two parts byte by byte."""
    h = codigo.strip("{}").split("-")
    pares = lambda s: "".join(s[i + 1] + s[i] for i in range(0, len(s), 2))  # noqa: E731
    return (h[0][::-1] + h[1][::-1] + h[2][::-1] + pares(h[3]) + pares(h[4])).upper()


def leer_lnk(datos):
    """The target, working folder, description and icon a shell link holds (MS-SHLLINK)."""
    if datos[:4] != b"\x4c\0\0\0":
        raise Fallo("the shortcut is not a shell link")
    banderas = struct.unpack_from("<I", datos, 0x14)[0]
    pos = 0x4C
    if banderas & 0x1:  # an item ID list
        pos += 2 + struct.unpack_from("<H", datos, pos)[0]
    destino = None
    if banderas & 0x2:  # link info, with the local path
        tam, _, info, _, base = struct.unpack_from("<IIIII", datos, pos)
        if info & 0x1:
            fin = datos.index(b"\0", pos + base)
            destino = datos[pos + base:fin].decode("cp1252")
        pos += tam
    unicode = banderas & 0x80
    textos = {}
    for bit, nombre in ((0x4, "descripcion"), (0x8, "relativa"), (0x10, "carpeta"),
                        (0x20, "argumentos"), (0x40, "icono")):
        if banderas & bit:
            n = struct.unpack_from("<H", datos, pos)[0]
            pos += 2
            tam = 2 * n if unicode else n
            # Wine counts the terminating NUL as a character, as the format does not.
            texto = datos[pos:pos + tam].decode("utf-16-le" if unicode else "cp1252")
            textos[nombre] = texto.rstrip("\0")
            pos += tam
    return destino, textos


def accesos(wine):
    """Every Durmar.lnk in a Start menu of the prefix: the common one, where Windows puts a
    per-machine install's, and the user's, where Wine's msi puts it."""
    return sorted(p for p in wine.c.rglob("Durmar.lnk") if "Start Menu" in str(p))


def version_mayor(version):
    partes = version.split(".")
    partes[-1] = str(int(partes[-1]) + 1)
    return ".".join(partes)


def construir_mayor(fuente, trabajo, version, paquete="windows", arquitectura="x64"):
    """The build's WiX source with a higher version, and a product code of that version's own
    as the build gives each version, built by wixl like the build's own package."""
    arbol = ET.parse(fuente)
    producto = arbol.getroot().find(f"{{{WIX}}}Product")
    producto.set("Version", version)
    codigo = uuid.uuid5(uuid.UUID(producto.get("UpgradeCode")), version)
    producto.set("Id", "{" + str(codigo).upper() + "}")
    for elemento in arbol.iter():
        for atributo in ("Source", "SourceFile"):
            if atributo in elemento.attrib:
                original = (fuente.parent / elemento.get(atributo)).resolve()
                elemento.set(atributo, os.path.relpath(original, trabajo))
    ET.register_namespace("", WIX)
    nueva = trabajo / "mayor.wxs"
    arbol.write(nueva, encoding="utf-8", xml_declaration=True)
    msi = trabajo / f"durmar-{version}-{paquete}.msi"
    r = subprocess.run(["wixl", "--arch", arquitectura, "--output", str(msi), str(nueva)],
                       env=dict(os.environ, G_DEBUG="fatal-warnings"), capture_output=True,
                       text=True, check=False)
    if r.returncode != 0 or not msi.is_file():
        raise Fallo(f"wixl could not build the {version} package: {r.stderr}")
    return msi


# The newest package schema the Windows Installer of the oldest Windows each package is promised
# to takes: Vista's 4.0 for the 64-bit one, Windows 2000 SP4's 2.0 for the 32-bit one (XP SP3's
# 3.1 takes up to 301); and the processor each is for.
ESQUEMA = {"x64": ("x64", 400), "x86": ("Intel", 200)}


def resumen(msi, arquitectura):
    """The package's processor and schema (its summary's Template and page count) are the ones
    its Windows takes."""
    r = subprocess.run(["msiinfo", "suminfo", str(msi)], capture_output=True, text=True,
                       check=False)
    campos = dict(linea.split(": ", 1) for linea in r.stdout.splitlines() if ": " in linea)
    procesador, maximo = ESQUEMA[arquitectura]
    plataforma = campos.get("Template", "").split(";")[0]
    esquema = int(campos.get("Version", "0").split()[0])
    if plataforma != procesador or not 0 < esquema <= maximo:
        raise Fallo(f"{msi.name}: for {plataforma!r} with schema {esquema}, expected "
                    f"{procesador!r} with a schema of {maximo} at most")


def propiedades(msi):
    return {fila[0]: fila[1] for fila in tabla(msi, "Property") if len(fila) >= 2}


def contenido_del_msi(msi, version):
    archivos = sorted(fila[2].split("|")[-1] for fila in tabla(msi, "File"))
    if archivos != ARCHIVOS:
        raise Fallo(f"the MSI holds {archivos}, expected {ARCHIVOS} (never the Wine tools)")
    p = propiedades(msi)
    if (p.get("ProductName"), p.get("ProductVersion"), p.get("ALLUSERS")) != \
            ("Durmar", version, "1"):
        raise Fallo(f"the MSI's product: {p}")
    if [f[:2] for f in tabla(msi, "LaunchCondition")] != [["NOT WIX_DOWNGRADE_DETECTED", NEGADA]]:
        raise Fallo(f"the MSI's refusal of a downgrade: {tabla(msi, 'LaunchCondition')}")
    if "ARPHELPLINK" in p:
        raise Fallo(f"a help link with no real page behind it: {p['ARPHELPLINK']}")
    return p["ProductCode"]


def es_icono(archivo):
    return archivo.is_file() and archivo.read_bytes()[:4] == b"\0\0\1\0"


def instalado(wine, zip_win, programa, version, codigo):
    """Installed as the package `version`, whose durmar.exe says `programa`."""
    carpeta = wine.c / "Program Files" / "Durmar"
    hay = sorted(p.name for p in carpeta.iterdir()) if carpeta.is_dir() else []
    if hay != ARCHIVOS:
        raise Fallo(f"C:\\Program Files\\Durmar holds {hay}, expected {ARCHIVOS}")
    with zipfile.ZipFile(zip_win) as z:
        for nombre in z.namelist():
            if (carpeta / Path(nombre).name).read_bytes() != z.read(nombre):
                raise Fallo(f"the installed {Path(nombre).name} differs from the ZIP's")
    r, desinstalar, productos = wine.a_la_vez(
        (wine, r"C:\Program Files\Durmar\durmar.exe", "--version"),
        (wine.claves, DESINSTALAR), (wine.claves, PRODUCTOS))
    if (r.returncode, r.stdout) != (0, f"durmar {programa}\r\n".encode()):
        raise Fallo(f"the installed durmar.exe --version: status {r.returncode}, {r.stdout!r}")

    lnk = accesos(wine)
    if len(lnk) != 1:
        raise Fallo(f"Start menu shortcuts: {[str(p) for p in lnk]}, expected one")
    destino, textos = leer_lnk(lnk[0].read_bytes())
    esperado = {"destino": r"C:\Program Files\Durmar\durmar.exe",
                "carpeta": r"C:\Program Files\Durmar",
                "descripcion": "Programa o anula el apagado del ordenador"}
    visto = {"destino": destino, "carpeta": textos.get("carpeta", "").rstrip("\\"),
             "descripcion": textos.get("descripcion")}
    if visto != esperado:
        raise Fallo(f"the shortcut: {visto}, expected {esperado}")
    if not es_icono(wine.ruta_unix(textos.get("icono", "C:\\"))):
        raise Fallo(f"the shortcut's icon {textos.get('icono')!r} is not an icon")

    entradas = {k: v for k, v in desinstalar.items()
                if v.get("DisplayName") == "Durmar"}
    if list(entradas) != [codigo]:
        raise Fallo(f"entries for Durmar in the installed programs: {list(entradas)}, "
                    f"expected {codigo} alone")
    deseado = {"DisplayName": "Durmar", "DisplayVersion": version,
               "Publisher": "the Durmar developers", "HelpLink": ""}
    if {k: entradas[codigo].get(k) for k in deseado} != deseado:
        raise Fallo(f"the installed programs' entry: {entradas[codigo]}")
    # The entry's icon is the product's, which Windows Installer keeps (ARPPRODUCTICON).
    producto = productos.get(guid_empaquetado(codigo), {})
    if not es_icono(wine.ruta_unix(producto.get("ProductIcon", "C:\\"))):
        raise Fallo(f"the product's icon: {producto}")


def nada_queda(wine, codigos):
    """No file, no entry, and nothing of Windows Installer's own record of the products (their
    features, components and upgrade code, kept under the packed codes, and its copy of each
    package)."""
    restos = [str(p.relative_to(wine.c)) for p in wine.c.rglob("*")
              if "durmar" in p.name.lower() or any(c in p.name for c in codigos)]
    # The copies of the packages Windows Installer keeps while they are installed.
    restos += [str(p.relative_to(wine.c)) for p in (wine.c / "windows" / "Installer").glob("*")
               if p.suffix.lower() == ".msi"]
    # An entry left in either view of the installed programs is left behind.
    desinstalar64, desinstalar32, *registros = wine.a_la_vez(
        (wine.claves, DESINSTALAR, 64), (wine.claves, DESINSTALAR, 32),
        *[(wine.claves, raiz) for raiz in REGISTRO_DEL_INSTALADOR])
    restos += [k for d in (desinstalar64, desinstalar32) for k, v in d.items()
               if v.get("DisplayName") == "Durmar"]
    empaquetados = [guid_empaquetado(c) for c in codigos]
    for raiz, claves in zip(REGISTRO_DEL_INSTALADOR, registros):
        restos += [f"{raiz}\\{k}" for k in claves if any(e in k.upper() for e in empaquetados)]
    if restos:
        raise Fallo(f"left behind after removal: {restos}")


def probar(construccion, version, trabajo, sistema=None):
    paquete, arquitectura = ARQUITECTURAS[sistema]
    msi = construccion / "paquetes" / f"durmar-{version}-{paquete}.msi"
    zip_win = construccion / "paquetes" / f"durmar-{version}-{paquete}.zip"
    for archivo in (msi, zip_win):
        if not archivo.is_file():
            raise Fallo(f"{archivo} is not there: build the instalador target and the ZIP")
    codigo = contenido_del_msi(msi, version)
    resumen(msi, arquitectura)
    otra = version_mayor(version)
    mayor = construir_mayor(construccion / "instalador" / "durmar.wxs", trabajo, otra, paquete,
                            arquitectura)
    codigo_mayor = contenido_del_msi(mayor, otra)

    wine = Wine(trabajo, sistema)
    wine.iniciar()

    def msiexec(orden, paquete, paso, esperado=0):
        registro = trabajo / f"{paso}.log"
        estado = wine.msiexec(orden, paquete, registro)
        if estado != esperado:
            raise Fallo(f"msiexec {orden} {paquete.name} ({paso}): status {estado}, expected "
                        f"{esperado}; its log ends:\n{registro_de(registro)[-1500:]}")
        return registro

    msiexec("/i", msi, "instalar")
    instalado(wine, zip_win, version, version, codigo)
    print(f"ok   msi: {version} installed, --version answers, shortcut and entry there")

    msiexec("/i", mayor, "actualizar")
    instalado(wine, zip_win, version, otra, codigo_mayor)
    print(f"ok   msi: {otra} replaced {version}")

    # Windows Installer's error for a launch condition that does not hold is 1603, which
    # reaches a Linux caller as its low 8 bits.
    # Wine's msi does not log a launch condition's message when there is no UI, as Windows
    # does: the message is read from the package, the newer product from the log.
    registro = msiexec("/i", msi, "bajar", esperado=1603 % 256)
    if f"WIX_DOWNGRADE_DETECTED = {codigo_mayor}" not in registro_de(registro):
        raise Fallo(f"the refusal was not for the newer version:\n{registro_de(registro)[-1500:]}")
    instalado(wine, zip_win, version, otra, codigo_mayor)
    print(f"ok   msi: {version} refused over {otra} (the package's Spanish message)")

    msiexec("/x", mayor, "quitar")
    nada_queda(wine, [codigo, codigo_mayor, propiedades(msi)["UpgradeCode"]])
    print("ok   msi: removed, nothing left behind (files, shortcut, entry)")


# A folder an administrator chooses, with blanks and a letter outside ASCII, and the product's
# registry value that keeps it (in the 64-bit view, the package's own).
CARPETA_ELEGIDA = "C:\\Programas de Ñandú\\Mi Durmar\\"
VALOR_DE_LA_CARPETA = (r"HKLM\Software\Durmar", "InstallDir")


def valor_recordado(wine):
    """The folder the product keeps in its registry value, or None when there is none."""
    clave, nombre = VALOR_DE_LA_CARPETA
    r = wine("reg", "query", clave, "/v", nombre, "/reg:64", tiempo=30)
    if r.returncode != 0:
        return None
    # reg writes to a pipe in the OEM code page, 437 in Wine's default English locale and 850
    # in a Spanish one: "Ñ" and "ú" are the same bytes in both.
    for linea in r.stdout.decode("cp850").splitlines():
        partes = linea.strip().split(None, 2)
        if len(partes) == 3 and partes[0] == nombre and partes[1] == "REG_SZ":
            return partes[2]
    raise Fallo(f"reg query {clave} /v {nombre}: {r.stdout!r}")


def version_registrada(wine, codigo):
    r = wine("reg", "query", f"{DESINSTALAR}\\{codigo}", "/v", "DisplayVersion", "/reg:64",
             tiempo=30)
    partes = r.stdout.decode("utf-8", "replace").split()
    return partes[-1] if r.returncode == 0 and "REG_SZ" in partes else None


def en_la_carpeta_elegida(wine, version, codigo):
    """The three files in the chosen folder and none in the default one, the shortcut leading
    there, and the entry of the product `codigo` at `version`."""
    carpeta = wine.ruta_unix(CARPETA_ELEGIDA)
    hay = sorted(p.name for p in carpeta.iterdir()) if carpeta.is_dir() else []
    if hay != ARCHIVOS:
        raise Fallo(f"{CARPETA_ELEGIDA} holds {hay}, expected {ARCHIVOS}")
    omision = wine.c / "Program Files" / "Durmar"
    if omision.exists():
        raise Fallo(f"a second copy in the default folder: {sorted(omision.rglob('*'))}")
    registrada = version_registrada(wine, codigo)
    if registrada != version:
        raise Fallo(f"the installed programs' entry of {codigo}: version {registrada}, "
                    f"expected {version}")
    lnk = accesos(wine)
    destino = leer_lnk(lnk[0].read_bytes())[0] if len(lnk) == 1 else None
    if destino != CARPETA_ELEGIDA + "durmar.exe":
        raise Fallo(f"the shortcuts {[str(p) for p in lnk]} lead to {destino!r}")


def nada_en_la_carpeta_elegida(wine):
    carpeta = wine.ruta_unix(CARPETA_ELEGIDA)
    restos = sorted(str(p.relative_to(wine.c)) for p in carpeta.rglob("*")) \
        if carpeta.exists() else []
    clave = wine("reg", "query", VALOR_DE_LA_CARPETA[0], "/reg:64", tiempo=30)
    if restos or clave.returncode == 0:
        raise Fallo(f"left behind after removal: {restos}, the registry key "
                    f"{clave.stdout.decode('cp850')!r}")


def probar_carpeta_elegida(construccion, version, trabajo):
    """Installed into a folder an administrator chose (INSTALLDIR), the program is found there
    again: the removal takes everything away from it, and an upgrade that names no folder
    replaces it there, with no second copy in the default folder."""
    msi = construccion / "paquetes" / f"durmar-{version}-windows.msi"
    otra = version_mayor(version)
    mayor = construir_mayor(construccion / "instalador" / "durmar.wxs", trabajo, otra)
    codigo, codigo_mayor = propiedades(msi)["ProductCode"], propiedades(mayor)["ProductCode"]
    wine = Wine(trabajo)
    wine.iniciar()

    def msiexec(orden, paquete, paso, *propiedades_msi):
        registro = trabajo / f"{paso}.log"
        r = wine("msiexec", orden, windows(paquete), *propiedades_msi, "/qn", "/l*v",
                 windows(registro))
        if r.returncode != 0:
            raise Fallo(f"msiexec {orden} {paquete.name} ({paso}): status {r.returncode}; its "
                        f"log ends:\n{registro_de(registro)[-1500:]}")

    msiexec("/i", msi, "instalar", f"INSTALLDIR={CARPETA_ELEGIDA}")
    en_la_carpeta_elegida(wine, version, codigo)
    msiexec("/x", msi, "quitar")
    nada_en_la_carpeta_elegida(wine)
    print(f"ok   msi: {version} installed into {CARPETA_ELEGIDA} and removed from there")

    msiexec("/i", msi, "instalar_otra_vez", f"INSTALLDIR={CARPETA_ELEGIDA}")

    msiexec("/i", mayor, "actualizar")
    en_la_carpeta_elegida(wine, otra, codigo_mayor)
    recordada = valor_recordado(wine)
    if recordada != CARPETA_ELEGIDA:
        raise Fallo(f"the product's registry value holds {recordada!r}, expected "
                    f"{CARPETA_ELEGIDA!r}")
    print(f"ok   msi: {otra} replaced {version} in {CARPETA_ELEGIDA}, none in the default "
          "folder, the folder remembered")

    msiexec("/x", mayor, "quitar_la_mayor")
    nada_en_la_carpeta_elegida(wine)
    print(f"ok   msi: {otra} removed from {CARPETA_ELEGIDA}, nothing left there")


def main():
    partes = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    partes.add_argument("construccion")
    partes.add_argument("version")
    # carpeta: the case of a folder an administrator chose, in a prefix of its own.
    partes.add_argument("caso", nargs="?", choices=["carpeta"])
    partes.add_argument("--windows", choices=sorted(prefijo_wine.SISTEMAS))
    args = partes.parse_args()
    construccion, version = Path(args.construccion).resolve(), args.version
    trabajo = Path(tempfile.mkdtemp(prefix="durmar-msi-"))
    try:
        if args.caso == "carpeta":
            probar_carpeta_elegida(construccion, version, trabajo)
        else:
            probar(construccion, version, trabajo, args.windows)
        return 0
    except (Fallo, prefijo_wine.PrefijoFallido, subprocess.SubprocessError, OSError) as e:
        print(f"FALLO msi: {e}")
        return 1
    finally:
        subprocess.run(["wineserver", "-k"], env=dict(os.environ,
                       WINEPREFIX=str(trabajo / "prefijo")), check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(trabajo, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
