#include "fontaneria/hijo.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "descriptores/descriptores.hpp"

namespace fontaneria {

namespace {

using descriptores::Descriptor;

// The program's path as execvp would find it, looked up here: the child between fork and exec
// may only make system calls.
std::string buscar_en_path(const std::string& nombre) {
    if (nombre.find('/') != std::string::npos) return nombre;
    const char* path = std::getenv("PATH");
    std::string_view resto = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        std::size_t fin = std::min(resto.find(':'), resto.size());
        std::string carpeta(resto.substr(0, fin));
        std::string ruta = (carpeta.empty() ? "." : carpeta) + "/" + nombre;
        if (::access(ruta.c_str(), X_OK) == 0) return ruta;
        if (fin == resto.size()) return {};
        resto.remove_prefix(fin + 1);
    }
}

std::vector<char*> punteros(const std::vector<std::string>& textos) {
    std::vector<char*> r;
    r.reserve(textos.size() + 1);
    for (const std::string& t : textos) r.push_back(const_cast<char*>(t.c_str()));
    r.push_back(nullptr);
    return r;
}

// What the child needs, all of it made before the fork.
struct Preparado {
    std::string ruta;
    std::vector<char*> argv;
    std::vector<char*> envp;
    int aviso = -1;  // where the child writes its errno when it cannot exec; closed by the exec
    pid_t padre = 0;
};

[[noreturn]] void fallar_en_el_hijo(int aviso) {
    const int error = errno;
    [[maybe_unused]] ssize_t n = ::write(aviso, &error, sizeof error);
    ::_exit(127);
}

// `fd` as the child's `destino`, kept open across the exec: a descriptor already there has only
// its close-on-exec flag to lose.
bool poner_en(int fd, int destino) {
    if (fd == destino) return ::fcntl(fd, F_SETFD, 0) == 0;
    return ::dup2(fd, destino) == destino;
}

bool abrir_nulo_en(int destino, int modo) {
    int nulo = ::open("/dev/null", modo | O_CLOEXEC);
    return nulo >= 0 && poner_en(nulo, destino);
}

bool poner_descriptores(const Arranque& a) {
    if (!abrir_nulo_en(0, O_RDONLY)) return false;
    if (a.salida >= 0 ? !poner_en(a.salida, 1) || !poner_en(a.salida, 2)
                      : !abrir_nulo_en(1, O_WRONLY) || !poner_en(1, 2))
        return false;
    return a.tercero < 0 || poner_en(a.tercero, 3);
}

// Between fork and exec: system calls only.
[[noreturn]] void en_el_hijo(const Arranque& a, const Preparado& p) {
    if (a.atado) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != p.padre) ::_exit(127);  // it already ended
        const rlimit sin_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &sin_core);
    }
    if (a.grupo_propio && ::setpgid(0, 0) != 0) fallar_en_el_hijo(p.aviso);
    if (!poner_descriptores(a)) fallar_en_el_hijo(p.aviso);
    struct sigaction defecto {};
    defecto.sa_handler = SIG_DFL;
    sigemptyset(&defecto.sa_mask);
    for (int s : a.a_defecto) ::sigaction(s, &defecto, nullptr);
    ::sigprocmask(SIG_SETMASK, &a.mascara, nullptr);
    ::execve(p.ruta.c_str(), p.argv.data(), a.entorno ? p.envp.data() : environ);
    fallar_en_el_hijo(p.aviso);
}

// The errno the child could not exec with, 0 once it has.
int error_del_hijo(const Descriptor& aviso) {
    int error = 0;
    ssize_t n = 0;
    while ((n = ::read(aviso.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

Arrancado arrancar(const Arranque& arranque) {
    Preparado p;
    p.ruta = buscar_en_path(arranque.argumentos.at(0));
    if (p.ruta.empty()) return {-1, ENOENT};
    p.argv = punteros(arranque.argumentos);
    if (arranque.entorno) p.envp = punteros(*arranque.entorno);
    int avisos[2];
    if (::pipe2(avisos, O_CLOEXEC) != 0) return {-1, errno};
    Descriptor aviso_leido(avisos[0]);
    Descriptor aviso(avisos[1]);
    p.aviso = aviso.get();
    p.padre = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) en_el_hijo(arranque, p);
    if (pid < 0) return {-1, errno};
    aviso.cerrar();
    if (int error = error_del_hijo(aviso_leido); error != 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return {-1, error};
    }
    return {pid, 0};
}

void UltimaSalida::tomar(std::string_view bytes) {
    texto_.append(bytes);
    // Cut only once twice the bound is there, so that cutting costs nothing per byte.
    if (texto_.size() > 2 * guardar_) recortar();
}

bool UltimaSalida::leer(int fd) {
    char b[16384];
    ssize_t n = ::read(fd, b, sizeof b);
    if (n > 0) tomar({b, static_cast<std::size_t>(n)});
    return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

void UltimaSalida::tomar_lo_que_hay(int fd) {
    int hay = 0;
    if (::ioctl(fd, FIONREAD, &hay) != 0) return;
    char b[16384];
    while (hay > 0) {
        ssize_t n = ::read(fd, b, std::min(sizeof b, static_cast<std::size_t>(hay)));
        if (n <= 0) return;
        tomar({b, static_cast<std::size_t>(n)});
        hay -= static_cast<int>(n);
    }
}

bool UltimaSalida::recortada() const {
    return recortada_ || texto_.size() > guardar_;
}

std::string UltimaSalida::texto() && {
    recortar();
    return std::move(texto_);
}

void UltimaSalida::recortar() {
    if (texto_.size() <= guardar_) return;
    texto_.erase(0, texto_.size() - guardar_);
    recortada_ = true;
}

}  // namespace fontaneria
