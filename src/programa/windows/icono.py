#!/usr/bin/env python3
"""Draws durmar.exe's icon, a yellow crescent moon on the program's blue, at 16, 32 and 48
pixels, and writes it as a Windows .ico (32-bit images with their alpha).

    python3 icono.py <out.ico>
"""

import struct
import sys

TAMANOS = (16, 32, 48)
AZUL = (0xAA, 0x00, 0x00)      # the console's blue, as B, G, R
AMARILLO = (0x55, 0xFF, 0xFF)  # its yellow
MUESTRAS = 4                   # per side of a pixel, for smooth edges


def dentro_del_fondo(x, y):
    """A square with rounded corners over the whole icon (x, y from 0 to 1)."""
    r = 0.18
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def dentro_de_la_luna(x, y):
    """A disc with a smaller disc taken out of its upper right: a crescent."""
    lleno = (x - 0.47) ** 2 + (y - 0.52) ** 2 <= 0.31 ** 2
    hueco = (x - 0.62) ** 2 + (y - 0.40) ** 2 <= 0.25 ** 2
    return lleno and not hueco


def pixel(px, py, lado):
    fondo = luna = 0
    for i in range(MUESTRAS):
        for j in range(MUESTRAS):
            x = (px + (i + 0.5) / MUESTRAS) / lado
            y = (py + (j + 0.5) / MUESTRAS) / lado
            if dentro_del_fondo(x, y):
                fondo += 1
                luna += dentro_de_la_luna(x, y)
    total = MUESTRAS * MUESTRAS
    if fondo == 0:
        return (0, 0, 0, 0)
    t = luna / fondo
    color = tuple(round(a * (1 - t) + b * t) for a, b in zip(AZUL, AMARILLO))
    return (*color, round(255 * fondo / total))


def imagen(lado):
    """One icon image: a BITMAPINFOHEADER of twice the height (the colour and the mask), the
    pixels bottom row first, then an empty mask (the alpha says what shows)."""
    cabecera = struct.pack("<IiiHHIIiiII", 40, lado, 2 * lado, 1, 32, 0, 0, 0, 0, 0, 0)
    filas = bytearray()
    for py in reversed(range(lado)):
        for px in range(lado):
            filas += bytes(pixel(px, py, lado))
    mascara = bytes(((lado + 31) // 32) * 4 * lado)
    return cabecera + bytes(filas) + mascara


def main():
    imagenes = [imagen(lado) for lado in TAMANOS]
    salida = bytearray(struct.pack("<HHH", 0, 1, len(imagenes)))
    desplazamiento = 6 + 16 * len(imagenes)
    for lado, datos in zip(TAMANOS, imagenes):
        salida += struct.pack("<BBBBHHII", lado, lado, 0, 0, 1, 32, len(datos), desplazamiento)
        desplazamiento += len(datos)
    for datos in imagenes:
        salida += datos
    with open(sys.argv[1], "wb") as f:
        f.write(salida)


if __name__ == "__main__":
    main()
