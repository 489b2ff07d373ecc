// Starts one program and tells descriptor 3 about it: the moment just before it is executed,
// its process id, and at its end its status and the resources wait4 reports for it.
//
// The measuring script is a large Python process. A program forked straight from it would
// carry the script's resident pages into its own peak (the kernel keeps the old memory's high
// water mark across exec), so the program is forked from this small process instead.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr int informe = 3;

std::string ahora() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    std::string ns = std::to_string(t.tv_nsec);
    return std::to_string(t.tv_sec) + "." + std::string(9 - ns.size(), '0') + ns;
}

double segundos(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

void informar(const std::string& linea) {
    std::string s = linea + "\n";
    [[maybe_unused]] ssize_t n = ::write(informe, s.data(), s.size());
}

std::string estado(int st) {
    if (WIFEXITED(st)) return std::to_string(WEXITSTATUS(st));
    if (WIFSIGNALED(st)) return "-" + std::to_string(WTERMSIG(st));
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: lanzador PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    pid_t pid = ::fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        informar("exec " + ahora());
        ::close(informe);
        ::execv(argv[1], argv + 1);
        _exit(127);
    }
    informar("pid " + std::to_string(pid));
    int st = 0;
    rusage uso{};
    while (::wait4(pid, &st, 0, &uso) < 0) {
        if (errno != EINTR) return 1;
    }
    informar("end " + estado(st) + " " + std::to_string(segundos(uso.ru_utime)) + " " +
             std::to_string(segundos(uso.ru_stime)) + " " + std::to_string(uso.ru_maxrss));
    return 0;
}
