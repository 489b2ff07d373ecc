"""A Debian machine booted in a container on this computer, with its own systemd-logind, polkit
and sshd, for durmar-logind to meet the real components.

The root file system is made once by mmdebstrap and kept in the build directory; every boot
runs it under a volatile overlay (systemd-nspawn --volatile=overlay), so each boot starts from
the same state and nothing a run does stays. Inside, the power-off, reboot, kexec and
Ctrl+Alt+Del targets are masked, so a shutdown that comes due only logs a refusal; sshd listens
on 127.0.0.2 only, by key only. The container shares this computer's network but has its own
system bus, reached from here only at the socket in this harness's own directory.

Everything started here is stopped here, also when the runner is killed: a guard process of
its own session waits on a pipe from the runner and tears the machine down when it closes.
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import time
from pathlib import Path
from urllib.parse import urlsplit

PAQUETES = ("systemd,systemd-sysv,dbus,libpam-systemd,libnss-systemd,polkitd,openssh-server,"
            "iproute2,login,passwd,procps")
DIRECCION_SSH = "127.0.0.2"
DIRECCION_MUERTA = "127.0.0.3"  # nothing listens there
PUERTO_SSH = 2022  # not 22: this computer may have an sshd of its own on every address
MASCARAS = ("poweroff.target", "reboot.target", "kexec.target", "ctrl-alt-del.target",
            "apt-daily.timer", "apt-daily-upgrade.timer", "dpkg-db-backup.timer",
            "fstrim.timer")
USUARIOS = {"ana": 1001, "rehusado": 1002}  # polkit challenges ana; a rule refuses rehusado
REGLA_REHUSADO = """\
polkit.addRule(function(action, subject) {
    if (action.id.indexOf("org.freedesktop.login1.") == 0 && subject.user == "rehusado")
        return polkit.Result.NO;
});
"""
SSHD = f"""\
ListenAddress {DIRECCION_SSH}:{PUERTO_SSH}
HostKey /etc/ssh/ssh_host_ed25519_key
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers root {' '.join(USUARIOS)}
"""
FUENTES = Path("/etc/apt/sources.list.d/debian.sources")


class SinMaquina(Exception):
    """The machine cannot be had here (not root, a tool missing, inside an unprivileged
    container, no Debian mirror to make it from): the tests are skipped, saying why."""


def _correr(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


class Maquina:
    def __init__(self, carpeta, opt):
        """carpeta: the build's folder for the machine; opt: the built programs to show
        read-only inside at /opt/durmar (copied to a folder of their own first)."""
        if os.geteuid() != 0:
            raise SinMaquina("the booted machine needs root (systemd-nspawn, mmdebstrap)")
        for herramienta in ("systemd-nspawn", "mmdebstrap", "nsenter", "ssh", "ssh-keygen"):
            if not shutil.which(herramienta):
                raise SinMaquina(f"{herramienta} is not installed (scripts/deps.sh)")
        _puede_arrancar()
        self.carpeta = Path(carpeta).resolve()
        self.base = self.carpeta / "base"
        if not self._base_hecha():
            _hay_replica()
        self.claves = self.carpeta / "claves"
        self.programas = [Path(p).resolve() for p in opt]
        self.opt = self.carpeta / "opt"
        self.nspawn = None
        self.pid1 = None
        self.guarda = None
        self.dir_bus = None

    # -- the root file system, made once -----------------------------------------------------

    def _base_hecha(self):
        sello = self.base / ".durmar-paquetes"
        return sello.exists() and sello.read_text() == PAQUETES

    def _hacer_base(self):
        if self._base_hecha():
            return
        temporal = self.carpeta / "base.tmp"
        shutil.rmtree(temporal, ignore_errors=True)
        shutil.rmtree(self.base, ignore_errors=True)
        _correr(["mmdebstrap", "--mode=root", "--variant=apt", "--format=directory", "--quiet",
                 '--aptopt=Acquire::Check-Valid-Until "false"', f"--include={PAQUETES}",
                 "bookworm", str(temporal), str(FUENTES)], timeout=600)
        (temporal / ".durmar-paquetes").write_text(PAQUETES)
        temporal.rename(self.base)

    def _hacer_claves(self):
        self.claves.mkdir(parents=True, exist_ok=True)
        for nombre in ("cliente", "anfitrion", "otra"):
            if not (self.claves / nombre).exists():
                _correr(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", nombre,
                         "-f", str(self.claves / nombre)])

    def _preparar_base(self):
        """What the tests need inside, written again before every boot (it is cheap)."""
        b = self.base
        for unidad in MASCARAS:
            enlace = b / "etc/systemd/system" / unidad
            if not enlace.is_symlink():
                enlace.unlink(missing_ok=True)
                enlace.symlink_to("/dev/null")
        ssh = b / "etc/ssh"
        for vieja in ssh.glob("ssh_host_*"):
            vieja.unlink()
        shutil.copy(self.claves / "anfitrion", ssh / "ssh_host_ed25519_key")
        shutil.copy(self.claves / "anfitrion.pub", ssh / "ssh_host_ed25519_key.pub")
        (ssh / "ssh_host_ed25519_key").chmod(0o600)
        (ssh / "sshd_config.d/durmar.conf").write_text(SSHD)
        (b / "etc/polkit-1/rules.d/50-durmar-rehusado.rules").write_text(REGLA_REHUSADO)
        clave = (self.claves / "cliente.pub").read_text()
        for usuario, uid in {"root": 0, **USUARIOS}.items():
            if uid and subprocess.run(["chroot", str(b), "id", usuario],
                                      capture_output=True).returncode != 0:
                _correr(["chroot", str(b), "useradd", "-m", "-u", str(uid), "-s", "/bin/bash",
                         usuario])
            casa = b / ("root" if uid == 0 else f"home/{usuario}")
            (casa / ".ssh").mkdir(mode=0o700, exist_ok=True)
            (casa / ".ssh/authorized_keys").write_text(clave)
            for ruta in (casa / ".ssh", casa / ".ssh/authorized_keys"):
                os.chown(ruta, uid, uid)

    # -- ssh from this computer --------------------------------------------------------------

    def preparar_ssh(self, carpeta):
        """A folder to put first on PATH: an `ssh` that is the real one with the test's own
        configuration. Host names: maquina (root), ana-maquina, rehusado-maquina, cambiada
        (the machine, but another key expected) and muerta (an address nobody listens on)."""
        carpeta = Path(carpeta)
        carpeta.mkdir(parents=True, exist_ok=True)
        clave = (self.claves / "anfitrion.pub").read_text().split()[:2]
        otra = (self.claves / "otra.pub").read_text().split()[:2]
        (carpeta / "known_hosts").write_text(
            f"maquina-durmar {' '.join(clave)}\nmaquina-cambiada {' '.join(otra)}\n")
        bloques = [("maquina", DIRECCION_SSH, "root", "maquina-durmar"),
                   ("ana-maquina", DIRECCION_SSH, "ana", "maquina-durmar"),
                   ("rehusado-maquina", DIRECCION_SSH, "rehusado", "maquina-durmar"),
                   ("cambiada", DIRECCION_SSH, "root", "maquina-cambiada"),
                   ("muerta", DIRECCION_MUERTA, "root", "maquina-durmar")]
        config = "".join(f"Host {h}\n  HostName {d}\n  User {u}\n  HostKeyAlias {a}\n"
                         for h, d, u, a in bloques)
        config += (f"Host *\n  Port {PUERTO_SSH}\n  IdentityFile {self.claves / 'cliente'}\n"
                   "  IdentitiesOnly yes\n  BatchMode yes\n  StrictHostKeyChecking yes\n"
                   f"  UserKnownHostsFile {carpeta / 'known_hosts'}\n"
                   "  GlobalKnownHostsFile /dev/null\n  CheckHostIP no\n")
        (carpeta / "config").write_text(config)
        envoltorio = carpeta / "ssh"
        envoltorio.write_text(f'#!/bin/sh\nexec /usr/bin/ssh -F {carpeta / "config"} "$@"\n')
        envoltorio.chmod(0o755)
        return carpeta

    # -- boot and halt ----------------------------------------------------------------------

    def arrancar(self):
        self.carpeta.mkdir(parents=True, exist_ok=True)
        self._hacer_base()
        self._hacer_claves()
        self._preparar_base()
        shutil.rmtree(self.opt, ignore_errors=True)
        self.opt.mkdir()
        for programa in self.programas:
            shutil.copy(programa, self.opt)
        self.antes = _restos()
        self.dir_bus = Path(os.environ.get("TMPDIR", "/tmp")) / f"durmar-maquina-{os.getpid()}"
        self.dir_bus.mkdir(mode=0o755)
        self.registro = open(self.carpeta / "arranque.log", "wb")
        self.nspawn = subprocess.Popen(
            ["systemd-nspawn", "--quiet", "--boot", "--register=no", "--keep-unit",
             "--volatile=overlay", "--machine=durmar-pruebas", "-D", str(self.base),
             f"--bind={self.dir_bus}:/run/dbus", f"--bind-ro={self.opt}:/opt/durmar"],
            stdin=subprocess.DEVNULL, stdout=self.registro, stderr=subprocess.STDOUT)
        self._vigilar()
        self.pid1 = self._esperar_pid1()
        self._esperar_arranque()

    def _vigilar(self):
        """The guard: its own session, so that what kills the runner does not kill it."""
        lectura, escritura = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.setsid()
            os.close(escritura)
            while os.read(lectura, 1):
                pass
            self._parar_nspawn(lambda: _vive(self.nspawn.pid))
            _limpiar(self.antes, self.dir_bus)
            os._exit(0)
        os.close(lectura)
        self.guarda = (pid, escritura)

    def _esperar_pid1(self):
        limite = time.monotonic() + 30
        while time.monotonic() < limite:
            if self.nspawn.poll() is not None:
                raise RuntimeError("systemd-nspawn ended: " + self._registro())
            for hijo in Path(f"/proc/{self.nspawn.pid}/task/{self.nspawn.pid}/children") \
                    .read_text().split():
                try:
                    if Path(f"/proc/{hijo}/comm").read_text().strip() == "systemd":
                        return int(hijo)
                except FileNotFoundError:
                    pass
            time.sleep(0.05)
        raise RuntimeError("the container's systemd did not start: " + self._registro())

    def _esperar_arranque(self):
        limite = time.monotonic() + 60
        estado = ""
        while time.monotonic() < limite:
            estado = self.dentro(["systemctl", "is-system-running"], comprobar=False).stdout
            if estado.strip() in ("running", "degraded") and self._ssh_escucha():
                if estado.strip() == "degraded":
                    print(self.dentro(["systemctl", "--failed", "--no-pager"]).stdout)
                return
            time.sleep(0.1)
        raise RuntimeError(f"the machine did not come up ({estado.strip()}): " + self._registro())

    def _ssh_escucha(self):
        try:
            socket.create_connection((DIRECCION_SSH, PUERTO_SSH), timeout=1).close()
            return True
        except OSError:
            return False

    def _registro(self):
        self.registro.flush()
        return (self.carpeta / "arranque.log").read_text(errors="replace")[-3000:]

    def _parar_nspawn(self, vive=None):
        """An orderly halt of the container (SIGTERM to our own systemd-nspawn), then at once.
        The guard is not nspawn's parent, so it asks the kernel whether it still lives."""
        if self.nspawn is None:
            return
        vive = vive or (lambda: self.nspawn.poll() is None)
        for senal, espera in ((signal.SIGTERM, 20), (signal.SIGTERM, 5), (signal.SIGKILL, 5)):
            try:
                os.kill(self.nspawn.pid, senal)
            except ProcessLookupError:
                return
            limite = time.monotonic() + espera
            while time.monotonic() < limite:
                if not vive():
                    return
                time.sleep(0.05)

    def parar(self):
        self._parar_nspawn()
        if self.guarda:
            pid, escritura = self.guarda
            os.close(escritura)
            os.waitpid(pid, 0)
            self.guarda = None
        _limpiar(self.antes, self.dir_bus)

    def __enter__(self):
        try:
            self.arrancar()
        except BaseException:
            self.parar()
            raise
        return self

    def __exit__(self, *_):
        self.parar()

    # -- reaching inside ----------------------------------------------------------------------

    @property
    def bus(self):
        """The container's system bus, as this computer reaches it."""
        return f"unix:path={self.dir_bus}/system_bus_socket"

    def es_su_bus(self, direccion):
        return direccion == self.bus

    def dentro(self, args, comprobar=True, entrada=None, timeout=60):
        """Runs args in the container's namespaces, as root, with a clean environment."""
        r = subprocess.run(
            ["nsenter", "-t", str(self.pid1), "-m", "-u", "-i", "-n", "-p", "-C",
             "env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8",
             "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket", *args],
            capture_output=True, text=True, input=entrada, timeout=timeout)
        if comprobar and r.returncode != 0:
            raise RuntimeError(f"{args} in the machine: {r.returncode} {r.stderr.strip()}")
        return r


def _puede_arrancar():
    """Root inside a user namespace (an unprivileged container) or without CAP_SYS_ADMIN
    passes the uid test but cannot mount or make the container's namespaces: nspawn would fail
    only after the root file system has been downloaded."""
    mapa = Path("/proc/self/uid_map").read_text().split()
    if mapa != ["0", "0", "4294967295"]:
        raise SinMaquina("this is a user namespace (an unprivileged container: uid map "
                         f"{' '.join(mapa)}); systemd-nspawn cannot boot a machine in it")
    for linea in Path("/proc/self/status").read_text().splitlines():
        if linea.startswith("CapEff:") and not int(linea.split()[1], 16) & 1 << 21:
            raise SinMaquina("root without CAP_SYS_ADMIN cannot boot a container")


def _hay_replica():
    """The root file system is made from the mirror in FUENTES (through apt's proxy if it has
    one): when that cannot even be connected to, say so now, instead of failing after
    mmdebstrap's ten-minute timeout."""
    proxy = subprocess.run(["apt-config", "shell", "P", "Acquire::http::Proxy"],
                           capture_output=True, text=True).stdout
    proxy = re.search(r"P='([^']*)'", proxy)
    uris = re.findall(r"^URIs:\s*(\S+)", FUENTES.read_text(), re.M) if FUENTES.exists() else []
    if not uris:
        raise SinMaquina(f"no Debian mirror named in {FUENTES} to make the machine from")
    destino = urlsplit(proxy.group(1) if proxy else os.environ.get("http_proxy") or uris[0])
    puerto = destino.port or (443 if destino.scheme == "https" else 80)
    try:
        socket.create_connection((destino.hostname, puerto), timeout=10).close()
    except OSError as e:
        raise SinMaquina(f"the machine's root file system is not made yet and {destino.hostname}"
                         f":{puerto}, which it is downloaded from, cannot be reached ({e})")


def _vive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


def _restos():
    """What systemd-nspawn leaves behind on a host whose /run is on disk and whose systemd is
    not PID 1: its lock and propagation folders, and the cgroups it makes beside its own."""
    restos = {Path("/run/systemd/nspawn/propagate"), Path("/run/systemd/nspawn/locks")}
    for jerarquia in Path("/sys/fs/cgroup").iterdir():
        for nombre in ("payload", "supervisor"):
            restos.add(jerarquia / nombre)
    return {r for r in restos if r.exists()}


def _limpiar(antes, dir_bus):
    for resto in _restos() - antes:
        if resto.is_relative_to("/sys/fs/cgroup"):
            for carpeta in sorted((p for p in resto.rglob("*") if p.is_dir()), reverse=True):
                _rmdir(carpeta)
            _rmdir(resto)
        else:
            shutil.rmtree(resto, ignore_errors=True)
    nspawn = Path("/run/systemd/nspawn")
    if nspawn.is_dir() and not any(nspawn.iterdir()):
        _rmdir(nspawn)
    if dir_bus:
        shutil.rmtree(dir_bus, ignore_errors=True)


def _rmdir(ruta):
    try:
        ruta.rmdir()
    except OSError:
        pass
