#!/usr/bin/env python3
"""Every link of the README and of the pages it links leads somewhere: a relative link to a file
of the tree, and a link to a heading (`page.md#heading`, or `#heading` on the same page) to a
heading that the page has, by the anchor its Markdown viewer makes of it. A page renamed or a
heading reworded then fails here, not in a reader's browser.

    /usr/bin/python3 tests/manual/enlaces.py <top directory of the sources>
"""

import re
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


def anclas(pagina):
    vistas = {}
    for linea in fuera_de_codigo(pagina.read_text(encoding="utf-8")):
        m = TITULO.match(linea)
        if m:
            base = ancla(m.group(1))
            n = vistas.get(base, 0)
            vistas[base] = n + 1
            yield base if n == 0 else f"{base}-{n}"


def fallos(raiz):
    paginas = [raiz / "README.md", *sorted((raiz / "doc").glob("*.md")),
               raiz / "bench/HISTORIA.md"]
    for pagina in paginas:
        # A link's text may run over two lines; its target never does.
        texto = "\n".join(fuera_de_codigo(pagina.read_text(encoding="utf-8")))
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


def main():
    rotos = list(fallos(Path(sys.argv[1]).resolve()))
    for roto in rotos:
        print(f"FALLO {roto}")
    if rotos:
        sys.exit(1)
    print("ok   every link of the README and its pages leads to a file and heading there")


if __name__ == "__main__":
    main()
