// One run at a time per logind: the lock held from reading what is pending to reading back what
// was scheduled, so that runs started together cannot each see nothing pending and each
// schedule, with logind keeping only the last. Only a help: the read-back after a schedule
// still tells ours from another's when the lock could not be had.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace logind {

class Cerrojo {
  public:
    Cerrojo() = default;
    Cerrojo(const Cerrojo&) = delete;
    Cerrojo& operator=(const Cerrojo&) = delete;
    ~Cerrojo();

    // Waits at most `espera_us` for the lock of `clave` (the bus address of this computer's
    // logind, or the remote host). Empty when held, else why not, in Spanish: the caller goes
    // on without it, as any process may hold the file or put something else at its name.
    std::string tomar(std::string_view clave, std::uint64_t espera_us);

  private:
    int fd_ = -1;
};

// The lock file's name for a key: the same for every user of this computer.
std::string nombre_de_cerrojo(std::string_view clave);

}  // namespace logind
