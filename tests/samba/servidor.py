"""A real Samba server for durmar-logind's Windows way, in a network namespace of its own.

`Servidor(carpeta)` makes the namespace durmar-samba-<pid>, with smbd on 127.0.0.5 inside it: a
standalone server whose password database, state, logs and every other path lie under
`carpeta`, and whose Unix users exist only in its own mount namespace (a copy of the whole of /etc
bound over it there), so nothing of this computer's is written or changed. The user
`ana` has a password and SeRemoteShutdownPrivilege; the shutdown and abort scripts record their
arguments in `registro`, and fail (which Samba answers with WERR_ACCESS_DENIED) while the file
`rehusar` exists. The name `pc-samba` resolves to the server inside the namespace
(/etc/netns/<ns>/hosts, which `ip netns exec` binds over /etc/hosts).

Teardown always: every process in the namespace (smbd, the samba-dcerpcd and rpcd_* it starts,
any listener of a test) ended by PID, the namespace and its hosts file deleted. A guard process
in a session of its own does the same if the test is killed before it can.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

DIRECCION = "127.0.0.5"
NOMBRE = "pc-samba"
USUARIO, CONTRASENIA = "ana", "Secreto-de-Ana-7"
UID = 4101
PR_SET_CHILD_SUBREAPER = 36

# Run by the guard with the namespace's name once its pipe closes: the test's own teardown, for
# a test that could not do it.
GUARDIA = r"""
import os, signal, subprocess, sys, time, shutil
ns = sys.argv[1]
sys.stdin.buffer.read()
def pids():
    r = subprocess.run(["ip", "netns", "pids", ns], capture_output=True, text=True)
    return [int(p) for p in r.stdout.split()]
for sen in (signal.SIGTERM, signal.SIGKILL):
    for p in pids():
        try: os.kill(p, sen)
        except ProcessLookupError: pass
    fin = time.monotonic() + 3
    while pids() and time.monotonic() < fin: time.sleep(0.05)
subprocess.run(["ip", "netns", "delete", ns], capture_output=True)
shutil.rmtree("/etc/netns/" + ns, ignore_errors=True)
"""


# A folder of the test's bound over one of Samba's; where that one does not exist, its parent
# becomes an empty tmpfs of this mount namespace, so that nothing is created on this computer.
MONTAR = r"""montar() {
  if [ ! -d "$2" ]; then mount -t tmpfs tmpfs "$(dirname "$2")"; mkdir -p "$2"; fi
  mount --bind "$1" "$2"
}"""


class SinServidor(Exception):
    """Why the server cannot be had here (the test is then skipped)."""


def falta_algo():
    if os.geteuid() != 0:
        return "the Samba cases need root (a network namespace of their own); skipped"
    for programa in ("ip", "smbd", "net", "smbpasswd", "tcpdump", "unshare"):
        if not shutil.which(programa):
            return f"{programa} is missing (packages samba, samba-common-bin, tcpdump); skipped"
    return None


class Servidor:
    def __init__(self, carpeta):
        self.carpeta = Path(carpeta).resolve()
        self.ns = f"durmar-samba-{os.getpid()}"
        self.guardia = None

    # --- paths -----------------------------------------------------------------------------
    @property
    def registro(self):
        return self.carpeta / "registro"

    @property
    def rehusar(self):
        return self.carpeta / "rehusar"

    def llamadas(self):
        return self.registro.read_text().splitlines() if self.registro.exists() else []

    def en_el_espacio(self, orden):
        """`orden` run inside the namespace."""
        return ["ip", "netns", "exec", self.ns, *orden]

    def cliente(self, orden):
        """`orden` run inside the namespace as a client, whose net keeps its state (Samba's
        folders in /run, /var) and reads its smb.conf under the test's folder, not this
        computer's."""
        return self.en_el_espacio(["unshare", "--mount", "--propagation", "private",
                                   str(self.carpeta / "cliente"), *orden])

    # --- set-up ----------------------------------------------------------------------------
    def __enter__(self):
        motivo = falta_algo()
        if motivo:
            raise SinServidor(motivo)
        if self.carpeta.exists():
            shutil.rmtree(self.carpeta)
        self.carpeta.mkdir(parents=True)
        # Samba's processes that outlive their parent come to this one, which reaps them, rather
        # than to an init that may not.
        ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1)
        self.guardia = subprocess.Popen([sys.executable, "-c", GUARDIA, self.ns],
                                        stdin=subprocess.PIPE, start_new_session=True)
        try:
            self._preparar()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _preparar(self):
        c = self.carpeta
        propias = {}
        for nombre in ("lock", "state", "cache", "private", "pid", "ncalrpc", "binddns",
                       "log", "run", "lib", "cliente.d"):
            (c / nombre).mkdir()
            propias[nombre] = c / nombre
        for guion, verbo in (("apagar", "shutdown"), ("anular", "abort")):
            ruta = c / guion
            ruta.write_text(f'#!/bin/sh\necho "{verbo} $*" >> {self.registro}\n'
                            f'[ -e {self.rehusar} ] && exit 1\nexit 0\n')
            ruta.chmod(0o755)
        # %t would be the date here, not the delay (Samba substitutes it first): the delay is
        # read from the wire instead.
        (c / "smb.conf").write_text(f"""[global]
  server role = standalone server
  workgroup = DURMAR
  netbios name = PC-SAMBA
  passdb backend = tdbsam:{c}/private/passdb.tdb
  interfaces = {DIRECCION}
  bind interfaces only = yes
  lock directory = {propias['lock']}
  state directory = {propias['state']}
  cache directory = {propias['cache']}
  private dir = {propias['private']}
  pid directory = {propias['pid']}
  ncalrpc dir = {propias['ncalrpc']}
  binddns dir = {propias['binddns']}
  log file = {propias['log']}/log.%m
  log level = 1
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  usershare path =
  shutdown script = {c}/apagar %z %f %r
  abort shutdown script = {c}/anular
""")
        # A copy of the whole of /etc, taken inside the namespace (with its hosts file), bound
        # over it: a file bound over /etc/passwd would come loose as soon as anything on this
        # computer renamed a new one into place, and the server's users would vanish.
        (c / "arrancar").write_text(f"""#!/bin/sh
set -e
cp -a /etc {c}/etc
echo '{USUARIO}:x:{UID}:{UID}::/nonexistent:/bin/false' >> {c}/etc/passwd
echo '{USUARIO}:x:{UID}:' >> {c}/etc/group
mount --bind {c}/etc /etc
# Samba's compiled-in folders, in case a process it starts looks there all the same.
{MONTAR}
montar {propias['log']} /var/log/samba
montar {propias['lib']} /var/lib/samba
montar {propias['run']} /run/samba
printf '%s\\n%s\\n' '{CONTRASENIA}' '{CONTRASENIA}' | smbpasswd -c {c}/smb.conf -s -a {USUARIO}
net -s {c}/smb.conf sam rights grant {USUARIO} SeRemoteShutdownPrivilege
exec smbd --foreground --no-process-group -s {c}/smb.conf --debug-stdout
""")
        (c / "arrancar").chmod(0o755)
        cd = propias["cliente.d"]
        for nombre in ("etc", "run", "lib", "cache", "log"):
            (cd / nombre).mkdir()
        (cd / "etc" / "smb.conf").write_text("[global]\n  workgroup = DURMAR\n")
        (c / "cliente").write_text(f"""#!/bin/sh
set -e
{MONTAR}
montar {cd}/etc /etc/samba
montar {cd}/run /run/samba
montar {cd}/lib /var/lib/samba
montar {cd}/cache /var/cache/samba
montar {cd}/log /var/log/samba
exec "$@"
""")
        (c / "cliente").chmod(0o755)
        self.prueba = self.credenciales("prueba")

        self._ip("netns", "add", self.ns)
        hosts = Path("/etc/netns") / self.ns
        hosts.mkdir(parents=True, exist_ok=True)
        (hosts / "hosts").write_text(f"127.0.0.1 localhost\n{DIRECCION} {NOMBRE}\n")
        self._ip("netns", "exec", self.ns, "ip", "link", "set", "lo", "up")
        self._ip("netns", "exec", self.ns, "ip", "addr", "add", f"{DIRECCION}/8", "dev", "lo")
        self.smbd = subprocess.Popen(
            self.en_el_espacio(["unshare", "--mount", "--propagation", "private",
                                str(c / "arrancar")]),
            stdout=open(c / "smbd.salida", "wb"), stderr=subprocess.STDOUT,
            stdin=subprocess.DEVNULL,
            # smbd ends its process group when it stops: a session of its own keeps that to it.
            start_new_session=True)
        fin = time.monotonic() + 20
        while time.monotonic() < fin:
            if self.smbd.poll() is not None:
                raise RuntimeError("smbd ended at start: " + (c / "smbd.salida").read_text())
            r = subprocess.run(self.cliente(["net", "rpc", "info", "-I", DIRECCION,
                                             "-A", str(self.prueba)]),
                               capture_output=True, text=True, stdin=subprocess.DEVNULL)
            if r.returncode == 0:
                return
            time.sleep(0.2)
        raise RuntimeError("smbd did not answer in 20 s: " + (c / "smbd.salida").read_text())

    def _ip(self, *args):
        subprocess.run(["ip", *args], check=True, capture_output=True)

    # --- teardown --------------------------------------------------------------------------
    def pids(self):
        r = subprocess.run(["ip", "netns", "pids", self.ns], capture_output=True, text=True)
        return [int(p) for p in r.stdout.split()]

    @staticmethod
    def recoger_huerfanos():
        """Reaps the orphans that came to this process (never the guard, still running)."""
        while True:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return

    def __exit__(self, *exc):
        for sen in (signal.SIGTERM, signal.SIGKILL):
            for pid in self.pids():
                try:
                    os.kill(pid, sen)
                except ProcessLookupError:
                    pass
            fin = time.monotonic() + 5
            while self.pids() and time.monotonic() < fin:
                time.sleep(0.05)
        if getattr(self, "smbd", None):
            self.smbd.wait(timeout=5)
        self.recoger_huerfanos()
        subprocess.run(["ip", "netns", "delete", self.ns], capture_output=True)
        shutil.rmtree(Path("/etc/netns") / self.ns, ignore_errors=True)
        if self.guardia:
            self.guardia.stdin.close()
            self.guardia.wait(timeout=15)
        return False

    # --- what the tests use ----------------------------------------------------------------
    def credenciales(self, nombre, contrasenia=CONTRASENIA, modo=0o600):
        ruta = self.carpeta / nombre
        ruta.write_text(f"username = {USUARIO}\npassword = {contrasenia}\ndomain = DURMAR\n")
        ruta.chmod(modo)
        return ruta


class Relevo:
    """The relay (tests/samba/relevo.py) on `direccion`, port 445, to the server, for the time
    of a `with`; `peticiones()` are the shutdown and abort requests it saw go by."""

    def __init__(self, servidor, direccion, modo):
        self.s, self.direccion, self.modo = servidor, direccion, modo
        self.registro = servidor.carpeta / f"relevo-{direccion}"

    def __enter__(self):
        self.registro.unlink(missing_ok=True)
        self.p = subprocess.Popen(
            self.s.en_el_espacio([sys.executable, str(Path(__file__).with_name("relevo.py")),
                                  self.direccion, DIRECCION, self.modo, str(self.registro)]),
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.p.stdout.readline()
        return self

    def __exit__(self, *exc):
        self.p.kill()
        self.p.wait(timeout=10)
        self.p.stdout.close()
        return False

    def peticiones(self):
        return self.registro.read_text().splitlines() if self.registro.exists() else []


class Captura:
    """tcpdump on the namespace's loopback, port 445, for the time of a `with`."""

    def __init__(self, servidor, nombre):
        self.s = servidor
        self.archivo = servidor.carpeta / f"{nombre}.pcap"

    def __enter__(self):
        self.p = subprocess.Popen(
            self.s.en_el_espacio(["tcpdump", "-i", "lo", "--immediate-mode", "-U", "-n", "-s", "0", "-w",
                                  str(self.archivo), "tcp", "port", "445"]),
            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        # It says "listening on" once its filter is in place.
        self.p.stderr.readline()
        return self

    def __exit__(self, *exc):
        self.p.send_signal(signal.SIGINT)
        self.p.wait(timeout=10)
        self.p.stderr.close()
        return False

    def bytes(self):
        return self.archivo.read_bytes()

    def paquetes(self):
        """How many packets the capture holds (pcap: a 24-byte header, 16 bytes before each)."""
        datos, i, n = self.bytes(), 24, 0
        while i + 16 <= len(datos):
            i += 16 + int.from_bytes(datos[i + 8:i + 12], "little")
            n += 1
        return n
