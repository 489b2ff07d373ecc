"""A relay of the test's own between net and the Samba server, for a link that fails right after
a request went by. Run inside the server's namespace:

    /usr/bin/python3 tests/samba/relevo.py LISTEN SERVER MODE LOG

It listens on LISTEN, port 445, forwards each connection to SERVER, port 445, both ways, and
writes a line to LOG for each shutdown or abort request a client sends (tests/samba/cable.py).
Once one has gone by, MODE says what comes next: "cortar" closes both ends of that connection
when the server's answer comes (the call carried out, its answer lost), without forwarding it;
"callar" forwards nothing more on it either way and holds it open (an answer that never comes
back); "nada" goes on as a wire does. It prints a line once it listens.
"""

import socket
import sys
import threading
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
import cable  # noqa: E402


def cerrar(*extremos):
    for s in extremos:
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class Conexion:
    def __init__(self, cliente, servidor, modo, registro, cerrojo):
        self.cliente, self.servidor = cliente, socket.create_connection((servidor, 445))
        self.modo, self.registro, self.cerrojo = modo, registro, cerrojo
        self.callada = threading.Event()
        self.por_cortar = threading.Event()

    def anotar(self, llamadas):
        with self.cerrojo, open(self.registro, "a") as f:
            for nombre, apagado in llamadas:
                f.write(f"{nombre} {apagado!r}\n")

    def subir(self):
        lector = cable.Lector()
        while datos := self.cliente.recv(65536):
            llamadas = lector.leer(datos)
            if llamadas:
                self.anotar(llamadas)
                # Set before the request goes, so that its answer cannot slip through first.
                if self.modo == "cortar":
                    self.por_cortar.set()
                elif self.modo == "callar":
                    self.callada.set()
            self.servidor.sendall(datos)
            if llamadas and self.modo == "callar":
                return
        cerrar(self.cliente, self.servidor)

    def bajar(self):
        while (datos := self.servidor.recv(65536)) and not self.callada.is_set():
            if self.por_cortar.is_set() and cable.hay_respuesta(datos):
                break
            self.cliente.sendall(datos)
        if not self.callada.is_set():
            cerrar(self.cliente, self.servidor)

    def atender(self):
        for bomba in (self.subir, self.bajar):
            threading.Thread(target=self.seguro, args=(bomba,), daemon=True).start()

    @staticmethod
    def seguro(bomba):
        try:
            bomba()
        except OSError:
            pass


def principal():
    escucha, servidor, modo, registro = sys.argv[1:5]
    cerrojo = threading.Lock()
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((escucha, 445))
    s.listen(8)
    print(flush=True)
    while True:
        cliente, _ = s.accept()
        Conexion(cliente, servidor, modo, registro, cerrojo).atender()


if __name__ == "__main__":
    principal()
