// A Windows computer's shutdown reached as Windows' own `shutdown -m` reaches it: its remote
// shutdown call over SMB, made by Samba's `net rpc shutdown` and `net rpc abortshutdown`,
// authenticated with the user's credentials file or Kerberos ticket. Outcomes are Windows'
// codes, so the program behaves as it does on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logind/equipos.hpp"
#include "sustituto/ordenes.hpp"

namespace logind {

struct ApagadoRemoto {
    long long segundos = 0;
    std::uint64_t plazo = 0;  // microseconds of CLOCK_REALTIME, for a rehearsal's notice
    std::string comentario;
    bool forzar = false;
    bool reiniciar = false;
};

enum class Paso { programar, anular, ensayar };

// net's arguments for `paso` on `equipo`, after its name; the credentials, when the equipo has
// a file, are read from descriptor 3.
std::vector<std::string> argumentos_de_net(Paso paso, const Equipo& equipo, const ApagadoRemoto& a);

// What is wrong with a credentials file open on `fd` for user `uid`, empty when nothing is.
std::string revisar_credenciales(int fd, std::string_view ruta, unsigned uid);

// Windows' code for what net said (`salida`, its exit `estado`), and the message naming the
// step and the host.
sustituto::Respuesta traducir(Paso paso, const Equipo& equipo, int estado, std::string_view salida);

sustituto::Respuesta programar_en_windows(const Equipo& equipo, const ApagadoRemoto& a,
                                          bool ensayo);
sustituto::Respuesta anular_en_windows(const Equipo& equipo);

}  // namespace logind
