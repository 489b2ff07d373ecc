// Plays the command interpreter for a measured run: invoked as `grabador /c <line>`, it appends
// the moment it started and the line to the file named by BENCH_RECORDER_LOG, prints nothing
// and succeeds. Compiled rather than a script, so that neither an interpreter's start-up time
// nor its memory is counted against the program that called it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

int main(int argc, char** argv) {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    const char* registro = std::getenv("BENCH_RECORDER_LOG");
    if (registro == nullptr) return 1;
    std::string ns = std::to_string(t.tv_nsec);
    std::string linea = std::to_string(t.tv_sec) + "." + std::string(9 - ns.size(), '0') + ns;
    for (int i = 2; i < argc; ++i) linea += std::string(" ") + argv[i];
    linea += "\n";
    int fd = ::open(registro, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    bool escrito = ::write(fd, linea.data(), linea.size()) == static_cast<ssize_t>(linea.size());
    ::close(fd);
    return escrito ? 0 : 1;
}
