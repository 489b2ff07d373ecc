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
#include "logind/proceso.hpp"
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

// Windows' own tool takes a message of at most this many characters (UTF-16 units, as the call
// carries them).
constexpr std::size_t mensaje_maximo = 512;

// The delay that goes on the wire: net takes a zero as "not given" and sends its own 20 s, so
// the nearest it can send is asked instead.
long long segundos_en_el_cable(long long pedidos);

// Why the call cannot carry `mensaje`, empty when it can.
std::string revisar_mensaje(std::string_view mensaje);

// net's arguments for `paso` on `equipo`, after its name; the credentials, when the equipo has
// a file, are read from descriptor 3.
std::vector<std::string> argumentos_de_net(Paso paso, const Equipo& equipo, const ApagadoRemoto& a);

// What is wrong with a credentials file open on `fd` for user `uid`, empty when nothing is.
std::string revisar_credenciales(int fd, std::string_view ruta, unsigned uid);

// Windows' code for how net's run `e` ended and what it said, and the message naming the step
// and the host. A request that may have reached the host with its answer lost is "unknown".
sustituto::Respuesta traducir(Paso paso, const Equipo& equipo, const ProcesoAcabado& e);

sustituto::Respuesta programar_en_windows(const Equipo& equipo, const ApagadoRemoto& a,
                                          bool ensayo);
sustituto::Respuesta anular_en_windows(const Equipo& equipo);

}  // namespace logind
