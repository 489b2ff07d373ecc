#!/usr/bin/env python3
"""Every link of the README and of the pages it links leads somewhere: a relative link to a file
of the tree, and a link to a heading (`page.md#heading`, or `#heading` on the same page) to a
heading that the page has, by the anchor its Markdown viewer makes of it. A page renamed or a
heading reworded then fails here, not in a reader's browser.

    /usr/bin/python3 tests/manual/enlaces.py <top directory of the sources>
    /usr/bin/python3 tests/manual/enlaces.py --instalado <cmake> <build directory> <work directory>

With --instalado, the same of what `cmake --install` lays out (into a DESTDIR in the work
directory): the installed README and pages, compressed as they are installed, lead to files
and headings installed beside them; and every /usr/share/doc path that an installed page or
manual page names is installed.
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

ENLACE = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
TITULO = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")


def fuera_de_codigo(texto):
    """The page's lines outside its fenced code blocks, with the inline code spans kept."""
    en_codigo = False
    for linea in texto.splitlines():
        if linea.lstrip().startswith("```"):
            en_codigo = not en_codigo
        elif not en_codigo:
            yield linea


def ancla(titulo):
    """The anchor a heading gets: lower case, punctuation but hyphens dropped, spaces as hyphens."""
    titulo = re.sub(r"[^\w\- ]", "", titulo.lower())
    return titulo.replace(" ", "-")


def leer(pagina):
    datos = pagina.read_bytes()
    return (gzip.decompress(datos) if pagina.suffix == ".gz" else datos).decode("utf-8")


def anclas(pagina):
    vistas = {}
    for linea in fuera_de_codigo(leer(pagina)):
        m = TITULO.match(linea)
        if m:
            base = ancla(m.group(1))
            n = vistas.get(base, 0)
            vistas[base] = n + 1
            yield base if n == 0 else f"{base}-{n}"


def fallos(raiz, paginas):
    for pagina in paginas:
        # A link's text may run over two lines; its target never does.
        texto = "\n".join(fuera_de_codigo(leer(pagina)))
        for destino in ENLACE.findall(texto):
            if re.match(r"[a-z]+:", destino):
                continue  # a web address: nothing here to hold it against
            ruta, _, seccion = destino.partition("#")
            archivo = (pagina.parent / ruta).resolve() if ruta else pagina
            nombre = pagina.relative_to(raiz)
            if not archivo.is_file():
                yield f"{nombre}: {destino}: no such file"
            elif seccion and seccion not in set(anclas(archivo)):
                yield f"{nombre}: {destino}: {archivo.name} has no such heading"


def rutas_nombradas(raiz):
    """(page, path) for every /usr/share/doc path that an installed page or manual page names."""
    for pagina in sorted((raiz / "usr/share").rglob("*.gz")):
        if pagina.name != "changelog.gz":
            texto = leer(pagina).replace("\\-", "-").replace("\\&", "")
            for ruta in re.findall(r"/usr/share/doc/[\w./-]*[\w/]", texto):
                yield pagina.relative_to(raiz), ruta


def instalado(cmake, construccion, trabajo):
    raiz = Path(trabajo).resolve() / "raiz"
    shutil.rmtree(raiz, ignore_errors=True)
    subprocess.run([cmake, "--install", construccion, "--prefix", "/usr"], check=True,
                   env={**os.environ, "DESTDIR": str(raiz)}, stdout=subprocess.DEVNULL)
    documentos = raiz / "usr/share/doc/durmar"
    paginas = [documentos / "README.md.gz", *sorted((documentos / "doc").glob("*.md*"))]
    yield from fallos(documentos, paginas)
    for pagina, ruta in rutas_nombradas(raiz):
        if not (raiz / ruta.lstrip("/")).exists():
            yield f"{pagina}: names {ruta}, which is not installed"


def main():
    if sys.argv[1] == "--instalado":
        rotos = list(instalado(*sys.argv[2:5]))
        que = "the installed README and pages, and the installed paths the pages name"
    else:
        raiz = Path(sys.argv[1]).resolve()
        rotos = list(fallos(raiz, [raiz / "README.md", *sorted((raiz / "doc").glob("*.md")),
                                   raiz / "bench/HISTORIA.md"]))
        que = "the README and its pages"
    for roto in rotos:
        print(f"FALLO {roto}")
    if rotos:
        sys.exit(1)
    print(f"ok   every link of {que} leads to a file and heading there")


if __name__ == "__main__":
    main()
