#include "sustituto/linux/canal.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string>

#include "comandos/canal.hpp"

namespace sustituto {

namespace {

// The descriptor DURMAR_CANAL names, when it names one past the standard three.
int descriptor_ofrecido() {
    const char* v = ::getenv(comandos::canal::variable);
    if (v == nullptr) return -1;
    const std::string_view texto(v);
    int fd = -1;
    auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), fd);
    if (error != std::errc{} || fin != texto.data() + texto.size() || fd <= STDERR_FILENO)
        return -1;
    return fd;
}

}  // namespace

void presentarse(std::string_view dicho) {
    const int fd = descriptor_ofrecido();
    ::unsetenv(comandos::canal::variable);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    // One line, far below PIPE_BUF: written whole or not at all.
    [[maybe_unused]] ssize_t escrito = ::write(fd, dicho.data(), dicho.size());
    ::close(fd);
}

}  // namespace sustituto
