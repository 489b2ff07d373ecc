"""What goes on the wire to Windows' remote shutdown call, read from the bytes of SMB packets:
the DCE/RPC requests net sends on the initshutdown and winreg pipes, found by the interface each
bind names and the call's opnum, and their arguments read at their places in the request
(NDR: a unique pointer's referent follows it, every field aligned to its size)."""

import uuid

INITSHUTDOWN = uuid.UUID("894de0c0-0d55-11d3-a322-00c04fa321a1")
WINREG = uuid.UUID("338cd001-2244-31f1-aaaa-900038001003")
# (interface, opnum): the call, and whether it is a shutdown (else an abort).
LLAMADAS = {
    (INITSHUTDOWN, 0): ("initshutdown_Init", True),
    (INITSHUTDOWN, 1): ("initshutdown_Abort", False),
    (INITSHUTDOWN, 2): ("initshutdown_InitEx", True),
    (WINREG, 24): ("winreg_InitiateSystemShutdown", True),
    (WINREG, 25): ("winreg_AbortSystemShutdown", False),
    (WINREG, 30): ("winreg_InitiateSystemShutdownEx", True),
}
PETICION, RESPUESTA, ENLACE = 0, 2, 11  # DCE/RPC packet types: request, response, bind


class Apagado:
    def __init__(self, llamada, mensaje, segundos, forzar, reiniciar):
        self.llamada, self.mensaje, self.segundos = llamada, mensaje, segundos
        self.forzar, self.reiniciar = forzar, reiniciar

    def __repr__(self):
        return (f"{self.llamada}(mensaje={self.mensaje!r}, segundos={self.segundos}, "
                f"forzar={self.forzar}, reiniciar={self.reiniciar})")


class Ndr:
    """A reader of an NDR stream, whose alignment counts from the stub's first byte."""

    def __init__(self, datos):
        self.datos, self.i = datos, 0

    def entero(self, tamanio):
        self.i += -self.i % tamanio
        if self.i + tamanio > len(self.datos):
            raise ValueError("the request ends inside a field")
        valor = int.from_bytes(self.datos[self.i:self.i + tamanio], "little")
        self.i += tamanio
        return valor

    def texto_utf16(self):
        """A conformant varying array of 16-bit characters: maximum, offset, count, the
        characters."""
        self.entero(4)
        self.entero(4)
        cuantos = self.entero(4)
        crudo = self.datos[self.i:self.i + 2 * cuantos]
        self.i += 2 * cuantos
        return crudo.decode("utf-16-le")


def leer_apagado(llamada, stub):
    """The arguments of a shutdown call: [unique] hostname, [unique] lsa_StringLarge message,
    uint32 timeout, uint8 force, uint8 reboot (and, in the Ex calls, the reason after them)."""
    n = Ndr(stub)
    if n.entero(4):
        n.entero(2)  # the host name's referent: a single character
    mensaje = None
    if n.entero(4):
        largo, _, puntero = n.entero(2), n.entero(2), n.entero(4)
        mensaje = n.texto_utf16()[:largo // 2] if puntero else ""
    segundos = n.entero(4)
    forzar, reiniciar = n.entero(1), n.entero(1)
    return Apagado(llamada, mensaje, segundos, forzar, reiniciar)


class Lector:
    """Follows one direction of a connection (a client's) and gives each shutdown or abort
    request it sends. A bind names the interface of the requests that follow it, as net opens
    one pipe at a time."""

    def __init__(self):
        self.interfaz = None

    def leer(self, datos):
        """The calls found in `datos`: (name, Apagado or None for an abort)."""
        vistas = []
        i = datos.find(b"\x05\x00")
        while i >= 0:
            if i + 24 <= len(datos) and datos[i + 3] & 3 == 3:
                largo = int.from_bytes(datos[i + 8:i + 10], "little")
                if datos[i + 2] == ENLACE and i + 48 <= len(datos):
                    self.interfaz = uuid.UUID(bytes_le=bytes(datos[i + 32:i + 48]))
                elif datos[i + 2] == PETICION and 24 <= largo <= len(datos) - i:
                    opnum = int.from_bytes(datos[i + 22:i + 24], "little")
                    if (self.interfaz, opnum) in LLAMADAS:
                        nombre, es_apagado = LLAMADAS[(self.interfaz, opnum)]
                        stub = datos[i + 24:i + largo]
                        vistas.append((nombre, leer_apagado(nombre, stub) if es_apagado else None))
                        i += largo
                        i = datos.find(b"\x05\x00", i)
                        continue
            i = datos.find(b"\x05\x00", i + 1)
        return vistas


def hay_respuesta(datos):
    """Whether `datos` (a server's) hold the last fragment of a DCE/RPC response: the call has
    been carried out."""
    i = datos.find(b"\x05\x00\x02")
    while i >= 0:
        if i + 16 <= len(datos) and datos[i + 3] & 2:
            return True
        i = datos.find(b"\x05\x00\x02", i + 1)
    return False


def paquetes(pcap):
    """The TCP payloads of a pcap file of the loopback (Linux's cooked or Ethernet-less
    framing), with their source port and their destination address and port."""
    i, vistos = 24, []
    tipo_de_enlace = int.from_bytes(pcap[20:24], "little")
    cabecera = 14 if tipo_de_enlace == 1 else 4 if tipo_de_enlace == 0 else 0
    while i + 16 <= len(pcap):
        largo = int.from_bytes(pcap[i + 8:i + 12], "little")
        paquete = pcap[i + 16:i + 16 + largo][cabecera:]
        i += 16 + largo
        if len(paquete) < 20 or paquete[0] >> 4 != 4:
            continue
        ip = (paquete[0] & 15) * 4
        tcp = paquete[ip:]
        if len(tcp) < 20:
            continue
        origen, destino = int.from_bytes(tcp[0:2], "big"), int.from_bytes(tcp[2:4], "big")
        hacia = ".".join(str(b) for b in paquete[16:20])
        vistos.append((origen, hacia, destino, tcp[(tcp[12] >> 4) * 4:]))
    return vistos


def llamadas_en(pcap, servidor):
    """Every shutdown or abort request a capture holds, in order, each read once: from the
    packets sent to port 445 of the address `servidor`."""
    lectores, vistas = {}, []
    for origen, hacia, destino, datos in paquetes(pcap):
        if hacia == servidor and destino == 445 and datos:
            vistas += lectores.setdefault(origen, Lector()).leer(datos)
    return vistas
