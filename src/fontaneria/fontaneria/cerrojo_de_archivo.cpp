/*
 * Takes the lock by polling: the open file is checked first, then flock is tried without blocking
 * until it succeeds, fails or the time runs out.
 */
#include "fontaneria/cerrojo_de_archivo.hpp"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace fontaneria {

namespace {

// A link, a FIFO or a device in the lock file's place is not locked or waited on.
bool usable(int fd, DuenoDelCerrojo dueno) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return dueno == DuenoDelCerrojo::cualquiera || st.st_uid == 0 || st.st_uid == ::geteuid();
}

}  // namespace

TomaDelCerrojo CerrojoDeArchivo::tomar(descriptores::Descriptor archivo, DuenoDelCerrojo dueno,
                                       std::chrono::steady_clock::duration espera) {
    // The assignment swaps, so a file kept from an earlier call is closed with the parameter. The
    // new one stays open here even when the lock is not taken.
    archivo_ = std::move(archivo);
    if (!usable(archivo_.get(), dueno)) return TomaDelCerrojo::ajeno;
    const auto limite = std::chrono::steady_clock::now() + espera;
    while (::flock(archivo_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return TomaDelCerrojo::fallido;
        // Looked at only after a try, so a wait of zero still makes one attempt.
        if (std::chrono::steady_clock::now() >= limite) return TomaDelCerrojo::ocupado;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return TomaDelCerrojo::tomado;
}

}  // namespace fontaneria
