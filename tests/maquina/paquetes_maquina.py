"""The Debian packages in a booted Debian machine: installed as the installing page says, the
interpreter they choose for the installed program (the alternative durmar-interprete), the
stand-in chosen back by hand, and both removed.

    cd <build directory> && /usr/bin/python3 tests/maquina/paquetes_maquina.py <cpack> \\
        <machine folder> [--caso NAME]
    /usr/bin/python3 tests/maquina/paquetes_maquina.py --listar

Each case makes the packages with cpack from the build directory it is run in (into paquetes/
of the machine folder), boots a machine of its own and installs them there; the installed
program runs in tmux inside the machine, so it meets that machine's logind and nothing else.
Exit status 77 when the machine cannot be had here (as for casos_maquina.py).
"""

import re
import shlex
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
AQUI = Path(__file__).resolve().parent
sys.path.insert(0, str(AQUI))
sys.path.insert(1, str(AQUI.parent / "e2e"))

import casos as e2e  # noqa: E402
import corredor  # noqa: E402
from arnes import Caso, Fallo, vigilar  # noqa: E402
from maquina import Maquina, SinMaquina  # noqa: E402

GESTOR = ["org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager"]
NADA = '(st) "" 18446744073709551615'
ENLACE = "/usr/bin/durmar-interprete"
SUSTITUTO = "/usr/bin/durmar-cmd"
LOGIND = "/usr/bin/durmar-logind"
UNIDAD = "/root/c"  # the installed program's drive C: inside the machine
SEGUNDOS = 90
CASOS = {}


def caso(f):
    CASOS[f.__name__] = f
    return f


class Paquetes:
    def __init__(self, m, caso_e2e):
        self.m, self.c = m, caso_e2e

    def instalar(self, *nombres):
        """apt install ./durmar_….deb ./durmar-logind_….deb, as the installing page says."""
        locales = " ".join(f"./{n}_*.deb" for n in nombres)
        r = self.m.dentro(["sh", "-c", f"cd /opt/durmar && apt-get install -y {locales}"],
                          comprobar=False, timeout=120)
        if r.returncode != 0:
            raise Fallo(f"apt-get install {locales}: {r.returncode}\n{r.stdout}{r.stderr}")

    def quitar(self, nombre):
        r = self.m.dentro(["dpkg", "-r", nombre], comprobar=False)
        if r.returncode != 0:
            raise Fallo(f"dpkg -r {nombre}: {r.returncode}\n{r.stdout}{r.stderr}")

    def alternativa(self):
        """(status, value, {path: priority}) of durmar-interprete, or None when there is none."""
        r = self.m.dentro(["update-alternatives", "--query", "durmar-interprete"],
                          comprobar=False)
        if r.returncode != 0:
            return None
        campos = dict(re.findall(r"^(Status|Value): (.*)$", r.stdout, re.M))
        prioridades = dict(re.findall(r"^Alternative: (.*)\nPriority: (\d+)$", r.stdout, re.M))
        return campos["Status"], campos["Value"], {k: int(v) for k, v in prioridades.items()}

    def esperar_alternativa(self, estado, valor, que):
        dada = self.alternativa()
        if dada is None or dada[:2] != (estado, valor):
            raise Fallo(f"{que}: durmar-interprete is {dada}, expected {estado} {valor}")
        destino = self.m.dentro(["readlink", "-f", ENLACE]).stdout.strip()
        if destino != valor:
            raise Fallo(f"{que}: {ENLACE} leads to {destino!r}, not {valor}")
        pagina = self.m.dentro(["readlink", "-f", "/usr/share/man/man1/durmar-interprete.1.gz"])
        if Path(pagina.stdout.strip()).name != Path(valor).name + ".1.gz":
            raise Fallo(f"{que}: man durmar-interprete is {pagina.stdout.strip()!r}")

    def sin_alternativa(self, que):
        restos = self.m.dentro(["sh", "-c", f"ls -d {ENLACE} /etc/alternatives/durmar-interprete "
                                "/var/lib/dpkg/alternatives/durmar-interprete "
                                "/usr/share/man/man1/durmar-interprete.1.gz 2>/dev/null"],
                               comprobar=False).stdout.split()
        if self.alternativa() is not None or restos:
            raise Fallo(f"{que}: durmar-interprete is still there: {self.alternativa()}, {restos}")

    def elegir_con_config(self, ruta):
        """update-alternatives --config, answered with the number it lists for ruta."""
        lista = self.m.dentro(["update-alternatives", "--config", "durmar-interprete"],
                              entrada="\n").stdout
        numero = re.search(rf"^\D*(\d+)\s+{re.escape(ruta)}\s+\d+\s+manual mode$", lista, re.M)
        if numero is None:
            raise Fallo(f"update-alternatives --config does not list {ruta}:\n{lista}")
        self.m.dentro(["update-alternatives", "--config", "durmar-interprete"],
                      entrada=numero.group(1) + "\n")

    def programado(self):
        return self.m.dentro(["busctl", "get-property", *GESTOR, "ScheduledShutdown"]) \
            .stdout.strip()

    def programar_con_el_programa_instalado(self):
        """The installed durmar, with no COMSPEC, hands a 90-second shutdown to the Windows
        countdown (XP family): gives what the machine's logind then holds."""
        self.m.dentro(["sh", "-c", f"rm -rf {UNIDAD} && mkdir -p {UNIDAD}/windows && "
                       f"printf 2 > {UNIDAD}/durmar.cnf && : > {UNIDAD}/windows/mvxcred.kry"])
        entorno = ["PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8", "HOME=/root",
                   f"DURMAR_DRIVE_C={UNIDAD}"]
        dentro = self.c.dir / f"durmar-en-la-maquina-{len(self.c.ejecuciones)}"
        dentro.write_text(
            "#!/bin/sh\n"
            f"exec nsenter -t {self.m.pid1} -m -u -i -n -p -C env -i "
            f"{' '.join(shlex.quote(v) for v in entorno)} TERM=\"$TERM\" /usr/bin/durmar\n")
        dentro.chmod(0o755)
        self.c.programa = str(dentro)
        ej = self.c.ejecutar(self.c.unidad(f"c{len(self.c.ejecuciones)}"), interprete=False)
        e2e.confirmacion_xp(ej, SEGUNDOS)
        ej.escribir("2")
        e2e.creditos(ej, terminal=False)
        return self.programado(), ej

    def pendiente_en_el_sustituto(self):
        """Whether the stand-in holds a shutdown on the program's drive C: (and cancels it)."""
        r = self.m.dentro(["env", f"DURMAR_DRIVE_C={UNIDAD}", SUSTITUTO, "/c", "shutdown -a"],
                          comprobar=False)
        return r.returncode == 0

    def anular(self):
        self.m.dentro(["busctl", "call", *GESTOR, "CancelScheduledShutdown"], comprobar=False)


@caso
def con_los_dos_paquetes_apaga_de_verdad_y_config_vuelve_a_simular(p):
    p.instalar("durmar")
    p.esperar_alternativa("auto", SUSTITUTO, "durmar alone")
    p.instalar("durmar", "durmar-logind")
    p.esperar_alternativa("auto", LOGIND, "both packages")
    _, _, prioridades = p.alternativa()
    if not prioridades[LOGIND] > prioridades[SUSTITUTO]:
        raise Fallo(f"durmar-logind must be above the stand-in: {prioridades}")

    tiene, ej = p.programar_con_el_programa_instalado()
    if not tiene.startswith('(st) "poweroff" '):
        raise Fallo(f"with both packages the machine's logind holds {tiene}", ej.ultima)
    if p.pendiente_en_el_sustituto():
        raise Fallo("with both packages the stand-in received the schedule", ej.ultima)
    p.anular()

    p.elegir_con_config(SUSTITUTO)
    p.esperar_alternativa("manual", SUSTITUTO, "after --config")
    tiene, ej = p.programar_con_el_programa_instalado()
    if tiene != NADA:
        raise Fallo(f"back on the stand-in, the machine's logind holds {tiene}", ej.ultima)
    if not p.pendiente_en_el_sustituto():
        raise Fallo("back on the stand-in, it holds no shutdown", ej.ultima)


@caso
def eleccion_que_dura_al_reinstalar_y_quitar_devuelve_el_sustituto(p):
    p.instalar("durmar", "durmar-logind")
    p.m.dentro(["update-alternatives", "--set", "durmar-interprete", SUSTITUTO])
    # The same version again runs an upgrade's scripts: prerm upgrade, postinst configure.
    p.m.dentro(["dpkg", "-i", *[f"/opt/durmar/{d.name}" for d in p.debs]])
    p.esperar_alternativa("manual", SUSTITUTO, "reinstalled after --set")

    p.m.dentro(["update-alternatives", "--set", "durmar-interprete", LOGIND])
    p.quitar("durmar-logind")
    p.esperar_alternativa("auto", SUSTITUTO, "durmar-logind removed while chosen by hand")
    p.quitar("durmar")
    p.sin_alternativa("durmar removed")

    p.instalar("durmar", "durmar-logind")
    p.m.dentro(["dpkg", "-r", "durmar-logind", "durmar"])
    p.sin_alternativa("both removed at once")


@caso
def la_regla_de_ejemplo_deja_programar_y_anular_a_los_apagadores(p):
    """The polkit rule durmar-logind's page tells to copy, copied as it says: ana, with no
    session (which polkit's defaults refuse), may then schedule and cancel; rehusado, whom the
    machine's own rule refuses, still may not."""
    p.instalar("durmar", "durmar-logind")
    como_ana = ["setpriv", "--reuid=ana", "--regid=ana", "--init-groups", LOGIND, "/c"]
    antes = p.m.dentro([*como_ana, "shutdown /s /t 600"], comprobar=False)
    if antes.returncode != 5:
        raise Fallo(f"before the rule, ana's schedule should be refused (5): {antes}")
    for orden in (["groupadd", "apagadores"], ["usermod", "-aG", "apagadores", "ana"],
                  ["usermod", "-aG", "apagadores", "rehusado"],
                  ["cp", "/usr/share/doc/durmar-logind/examples/50-durmar.rules",
                   "/etc/polkit-1/rules.d/"]):
        p.m.dentro(orden)
    limite = time.monotonic() + 10
    while (r := p.m.dentro([*como_ana, "shutdown /s /t 600"], comprobar=False)).returncode != 0:
        if time.monotonic() > limite:  # polkit reads a new rule when it sees the file
            raise Fallo(f"with the rule, ana's schedule was refused: {r.returncode} {r.stdout}")
        time.sleep(0.2)
    if not p.programado().startswith('(st) "poweroff" '):
        raise Fallo(f"ana's schedule is not what logind holds: {p.programado()}")
    r = p.m.dentro([*como_ana, "shutdown /a"], comprobar=False)
    if r.returncode != 0 or p.programado() != NADA:
        raise Fallo(f"ana's cancel: {r.returncode} {r.stdout}, logind holds {p.programado()}")
    rehusado = [a.replace("ana", "rehusado") for a in como_ana]
    r = p.m.dentro([*rehusado, "shutdown /s /t 600"], comprobar=False)
    if r.returncode != 5 or p.programado() != NADA:
        raise Fallo(f"rehusado, refused by the machine's rule, got {r.returncode}, logind holds "
                    f"{p.programado()}")


def hacer_paquetes(cpack, carpeta):
    destino = carpeta / "paquetes"
    shutil.rmtree(destino, ignore_errors=True)
    r = subprocess.run([cpack, "-G", "DEB", "-B", str(destino)], capture_output=True, text=True,
                       timeout=300)
    if r.returncode != 0:
        raise RuntimeError(f"cpack failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    debs = sorted(destino.glob("*.deb"))
    if sorted(re.sub(r"_.*", "", d.name) for d in debs) != ["durmar", "durmar-logind"]:
        raise RuntimeError(f"cpack made {[d.name for d in debs]}")
    return debs


def principal():
    args = corredor.argumentos(__doc__.splitlines()[0], ["cpack"], list(CASOS))
    carpeta = args.carpeta / "paquetes-e2e"
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # so the machine and tmux are stopped

    def uno(nombre):
        debs = hacer_paquetes(args.programas[0], args.carpeta)
        try:
            m = Maquina(args.carpeta, debs)
        except SinMaquina as s:
            raise corredor.Omitido(str(s))
        shutil.rmtree(carpeta / nombre, ignore_errors=True)
        carpeta.mkdir(parents=True, exist_ok=True)
        vigilar(carpeta, conservar=True)
        c = Caso(nombre, carpeta, None, SUSTITUTO)
        try:
            with m:
                p = Paquetes(m, c)
                p.debs = debs
                try:
                    CASOS[nombre](p)
                finally:
                    p.anular()
        finally:
            c.cerrar()

    return corredor.correr_todos(args.elegidos, uno, (Fallo, RuntimeError))


if __name__ == "__main__":
    sys.exit(principal())
