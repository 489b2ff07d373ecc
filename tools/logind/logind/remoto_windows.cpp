#include "logind/remoto_windows.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "comandos/codigos.hpp"
#include "comandos/comandos.hpp"
#include "comandos/palabras_de_windows.hpp"
#include "logind/archivo_propio.hpp"
#include "logind/proceso.hpp"
#include "logind/reloj.hpp"
#include "texto/cp850.hpp"
#include "texto/hexadecimal.hpp"
#include "texto/utf8.hpp"

namespace logind {

namespace {

using sustituto::decir;
using sustituto::fallar;
using sustituto::fallo_propio;
using sustituto::Respuesta;
namespace codigo = comandos::codigo;
namespace windows = comandos::windows;

// net has no timeout of its own that covers every step (its connection alone may wait 20 s and
// then try another port): the same bound as a Linux computer over ssh.
constexpr std::uint64_t espera_net_us = 20'000'000;

// Accepts numeric IPv4 or IPv6 only and never resolves a name; the 16 bytes are room for the
// larger of the two. The answer decides which option carries the host to net.
bool es_direccion_ip(const std::string& host) {
    std::array<unsigned char, 16> destino{};
    return ::inet_pton(AF_INET, host.c_str(), destino.data()) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), destino.data()) == 1;
}

// The phrase is spliced into messages after "al" or "no deja", so it has to stay an infinitive.
// The rehearsal leaves the switch for the last return, which gives every path a value.
std::string que_se_hace(Paso paso) {
    switch (paso) {
        case Paso::programar:
            return "programar el apagado";
        case Paso::anular:
            return "anular el apagado";
        case Paso::ensayar:
            break;
    }
    return "comprobar el acceso";
}

bool dice(std::string_view salida, std::string_view palabras) {
    return salida.find(palabras) != std::string_view::npos;
}

// The error net names in what it said: the call's own result (WERR_…) before the NT status
// that its failed attempts print on the way, or empty.
std::string nombre_de_error(std::string_view salida) {
    for (std::string_view prefijo : {"WERR_", "NT_STATUS_"}) {
        std::size_t inicio = salida.find(prefijo);
        if (inicio == std::string_view::npos) continue;
        // The prefix itself is made of accepted characters, so the scan can start on it: "failed:
        // WERR_ACCESS_DENIED." yields WERR_ACCESS_DENIED, stopping at the full stop.
        std::size_t fin = inicio;
        while (fin < salida.size() &&
               ((salida[fin] >= 'A' && salida[fin] <= 'Z') ||
                (salida[fin] >= '0' && salida[fin] <= '9') || salida[fin] == '_'))
            ++fin;
        return std::string(salida.substr(inicio, fin - inicio));
    }
    return {};
}

// A Windows error with no NT status of its own reaches net's abort as 0xc0000000 | the code.
bool es_error(std::string_view salida, std::string_view werr, std::string_view como_estado_nt) {
    return dice(salida, werr) || dice(salida, como_estado_nt);
}

// The lines net's client prints at rpc_cli's level 10, asked for to see how far it got: not
// words for the user (and they name NT_STATUS_OK on the way).
constexpr std::array<std::string_view, 8> rastro = {
    "rpc_api_pipe",  "rpc_read_send",       "rpc_write_send",    "Got pdu len",
    "Bind RPC Pipe", "check_bind_response", "cli_rpc_pipe_open", "cli_api_pipe failed"};

std::string sin_rastro(std::string_view salida) {
    std::string r;
    while (!salida.empty()) {
        std::size_t fin = std::min(salida.find('\n'), salida.size());
        std::string_view linea = salida.substr(0, fin);
        salida.remove_prefix(std::min(fin + 1, salida.size()));
        if (std::ranges::none_of(rastro, [&](std::string_view p) { return linea.starts_with(p); }))
            (r += linea) += '\n';
    }
    return r;
}

// Flattens net's output into one line for a message, skipping empty lines: "a\n\nb\n" becomes "a /
// b". A last line without a newline still counts, and output with no text gives a fixed phrase
// instead of an empty cause.
std::string palabras_de_net(std::string_view salida) {
    std::string r;
    std::size_t i = 0;
    while (i < salida.size()) {
        std::size_t fin = salida.find('\n', i);
        if (fin == std::string_view::npos) fin = salida.size();
        std::string_view linea = salida.substr(i, fin - i);
        if (!linea.empty()) r += (r.empty() ? "" : " / ") + std::string(linea);
        i = fin + 1;
    }
    return r.empty() ? std::string("net no dijo nada") : r;
}

// Where net says it has the shutdown call's pipe open (initshutdown, or winreg after it): from
// there on the request may be out. npos when it never got there.
std::size_t donde_abrio_la_llamada(std::string_view salida) {
    return std::min(salida.find("opened pipe initshutdown "), salida.find("opened pipe winreg "));
}

// The link failed under a call: what was sent may have been carried out.
constexpr std::array<std::string_view, 7> enlace_perdido = {"NT_STATUS_CONNECTION_DISCONNECTED",
                                                            "NT_STATUS_CONNECTION_RESET",
                                                            "NT_STATUS_CONNECTION_ABORTED",
                                                            "NT_STATUS_IO_TIMEOUT",
                                                            "NT_STATUS_PIPE_BROKEN",
                                                            "NT_STATUS_PIPE_DISCONNECTED",
                                                            "NT_STATUS_END_OF_FILE"};

std::string perdido_tras(std::string_view salida, std::size_t desde) {
    for (std::string_view e : enlace_perdido)
        if (salida.find(e, desde) != std::string_view::npos) return std::string(e);
    return {};
}

std::string como_comprobarlo(Paso paso, const std::string& host) {
    const std::string anular = "«shutdown -a -m \\\\" + host + "»";
    if (paso == Paso::anular)
        return "Un apagado pendiente muestra su aviso en " + host +
               "; si sigue pendiente, vuelva a anularlo con " + anular +
               " (si ya no queda nada, responderá 1116).";
    return "Un apagado pendiente muestra su aviso en " + host +
           "; si no debe apagarse, anúlelo con " + anular + ".";
}

// A request that went out with its answer lost, for the reason `porque`.
Respuesta incierto(Paso paso, const std::string& host, const std::string& porque) {
    const std::string que = paso == Paso::anular
                                ? "No se sabe si se anuló el apagado de " + host
                                : "No se sabe si quedó programado el apagado de " + host;
    return fallar(fallo_propio, que + ": la petición salió hacia " + host + ", pero " + porque +
                                    ".\n" + como_comprobarlo(paso, host));
}

std::string nombre_de_senal(int senal) {
    const char* nombre = ::sigabbrev_np(senal);
    return nombre ? std::string("SIG") + nombre : std::to_string(senal);
}

}  // namespace

std::vector<std::string> argumentos_de_net(Paso paso, const Equipo& equipo,
                                           const ApagadoRemoto& a) {
    std::vector<std::string> r{"rpc"};
    switch (paso) {
        case Paso::programar:
            r.push_back("shutdown");
            r.push_back("--timeout=" + std::to_string(segundos_en_el_cable(a.segundos)));
            // Without it net sends a message of its own, in English.
            r.push_back("--comment=" + a.comentario);
            if (a.forzar) r.push_back("--force");
            if (a.reiniciar) r.push_back("--reboot");
            break;
        case Paso::anular:
            r.push_back("abortshutdown");
            break;
        case Paso::ensayar:
            // Reads the host's account database summary: it needs the same connection and login
            // as the shutdown call and changes nothing.
            r.push_back("info");
            break;
    }
    r.push_back((es_direccion_ip(equipo.nombre) ? "--ipaddress=" : "--server=") + equipo.nombre);
    if (equipo.credenciales.empty()) {
        r.push_back("--no-pass");
        r.push_back("--use-kerberos=required");
    } else {
        r.push_back("--authentication-file=/dev/fd/3");
    }
    // Level 1 is where net names the error a failed abort got back; rpc_cli's level 10 is where
    // it says it has opened the call's pipe, after which the request may be out.
    r.push_back("--debuglevel=1 rpc_cli:10");
    return r;
}

long long segundos_en_el_cable(long long pedidos) {
    return pedidos < 1 ? 1 : pedidos;
}

std::string revisar_mensaje(std::string_view mensaje) {
    std::size_t unidades = 0;
    for (std::string_view resto = mensaje; !resto.empty();) {
        texto::CaracterUtf8 c = texto::leer_utf8(resto);
        if (c.estado != texto::CaracterUtf8::Estado::completo) {
            std::string byte = "0x";
            texto::anadir_hexadecimal(byte, static_cast<unsigned char>(resto[0]));
            return "el mensaje tiene bytes que no son texto UTF-8 (" + byte + " tras " +
                   std::to_string(mensaje.size() - resto.size()) +
                   " bytes), y no se puede convertir para Windows";
        }
        unidades += c.punto >= 0x10000 ? 2 : 1;
        resto.remove_prefix(c.largo);
    }
    if (unidades > mensaje_maximo)
        return "el mensaje tiene " + std::to_string(unidades) + " caracteres, y Windows admite " +
               std::to_string(mensaje_maximo) + " como mucho";
    return {};
}

std::string revisar_credenciales(int fd, std::string_view ruta, unsigned uid) {
    return revisar_archivo_propio(fd, ruta, uid, Permisos::solo_el_duenio);
}

namespace {

// What net's exit `estado` and its words mean, once it has exited by itself.
Respuesta por_lo_que_dijo(Paso paso, const Equipo& equipo, int estado, std::string_view salida) {
    const std::string& host = equipo.nombre;
    const std::string al = " al " + que_se_hace(paso);
    const std::string error = nombre_de_error(salida);
    const std::string causa = " (" + (error.empty() ? palabras_de_net(salida) : error) + ")";
    if (estado == 0) return decir("");
    if (dice(salida, "Kerberos auth with") && dice(salida, "not possible"))
        return fallar(windows::acceso_denegado,
                      "No hay un vale de Kerberos con el que entrar en " + host + al +
                          ": obtenga uno con «kinit», o ponga un archivo de credenciales en la "
                          "línea de " +
                          host + " de " + ruta_de_equipos() + ".");
    // A computer outside a domain offers no Kerberos at all.
    if (dice(salida, "Could not find a suitable mechtype"))
        return fallar(windows::acceso_denegado,
                      host + " no acepta Kerberos" + al +
                          " (un equipo que no es de un dominio no lo acepta): ponga un archivo de "
                          "credenciales en la línea de " +
                          host + " de " + ruta_de_equipos() + ".");
    if (dice(salida, "NT_STATUS_LOGON_FAILURE"))
        return fallar(windows::acceso_denegado,
                      host + " no aceptó el usuario o la contraseña" + causa + al + ".");
    if (dice(salida, "WERR_ACCESS_DENIED") || dice(salida, "NT_STATUS_ACCESS_DENIED"))
        return fallar(windows::acceso_denegado,
                      host + " no deja " + que_se_hace(paso) + causa +
                          ": su cuenta necesita allí el derecho a apagar el equipo desde la red.");
    constexpr std::array<std::string_view, 6> inalcanzable = {
        "NT_STATUS_CONNECTION_REFUSED",     "NT_STATUS_HOST_UNREACHABLE",
        "NT_STATUS_NETWORK_UNREACHABLE",    "NT_STATUS_IO_TIMEOUT",
        "Unable to find a suitable server", "NT_STATUS_BAD_NETWORK_NAME"};
    if (std::ranges::any_of(inalcanzable, [&](std::string_view p) { return dice(salida, p); }))
        return fallar(windows::equipo_inalcanzable,
                      "No se pudo llegar a " + host + causa + al + ".");
    if (es_error(salida, "WERR_SHUTDOWN_IS_SCHEDULED", "0xc00004a6"))
        return fallar(windows::ya_programado, host + " ya tiene un apagado pendiente.");
    if (es_error(salida, "WERR_SHUTDOWN_IN_PROGRESS", "NT_STATUS_SHUTDOWN_IN_PROGRESS"))
        return fallar(windows::ya_apagandose, host + " ya se está apagando.");
    if (es_error(salida, "WERR_NO_SHUTDOWN_IN_PROGRESS", "0xc000045c"))
        return fallar(windows::nada_que_anular, host + " no tenía ningún apagado pendiente.");
    return fallar(fallo_propio, "Falló" + al + " de " + host + " (net terminó con " +
                                    std::to_string(estado) + "): " + palabras_de_net(salida) + ".");
}

}  // namespace

Respuesta traducir(Paso paso, const Equipo& equipo, const ProcesoAcabado& e) {
    const std::string& host = equipo.nombre;
    const std::string salida = sin_rastro(e.salida);
    if (std::size_t abrio = donde_abrio_la_llamada(e.salida); abrio != std::string::npos) {
        if (e.senal != 0)
            return incierto(paso, host,
                            "durmar-logind recibió " + nombre_de_senal(e.senal) +
                                " y se paró «net» antes de tener la respuesta");
        if (!e.a_tiempo)
            return incierto(paso, host,
                            "no respondió en " + std::to_string(espera_net_us / 1000000) +
                                " segundos: se dejó de esperar");
        std::string perdido = perdido_tras(e.salida, abrio);
        if (e.estado != 0 && !perdido.empty()) {
            // net tries the winreg pipe when initshutdown fails, so a lost first request may
            // be followed by a second that got an answer.
            if (paso == Paso::anular &&
                es_error(salida, "WERR_NO_SHUTDOWN_IN_PROGRESS", "0xc000045c"))
                return decir("Se perdió la conexión con " + host + " al anular el apagado (" +
                             perdido +
                             "), pero al volver a pedirlo respondió que no hay ningún "
                             "apagado pendiente: no queda nada por anular.");
            std::string porque = "se perdió la conexión antes de la respuesta (" + perdido + ")";
            if (paso == Paso::programar &&
                es_error(salida, "WERR_SHUTDOWN_IS_SCHEDULED", "0xc00004a6"))
                porque += "; a la segunda petición, por winreg, " + host +
                          " respondió que ya tiene un apagado pendiente (1190), lo más probable "
                          "el de la primera";
            return incierto(paso, host, porque);
        }
    }
    if (e.senal != 0)
        return fallar(fallo_propio, "durmar-logind recibió " + nombre_de_senal(e.senal) +
                                        " y se paró «net» antes de que enviara nada a " + host +
                                        " al " + que_se_hace(paso) + ".");
    if (!e.a_tiempo)
        return fallar(windows::equipo_inalcanzable,
                      host + " no respondió en " + std::to_string(espera_net_us / 1000000) +
                          " segundos al " + que_se_hace(paso) + ": se dejó de esperar.");
    return por_lo_que_dijo(paso, equipo, e.estado, salida);
}

namespace {

// While the process holds a credentials file it cannot be dumped or traced by its user: a core
// would hold the password.
class SinVolcado {
  public:
    SinVolcado() : antes_(::prctl(PR_GET_DUMPABLE)) { ::prctl(PR_SET_DUMPABLE, 0); }
    SinVolcado(const SinVolcado&) = delete;
    SinVolcado& operator=(const SinVolcado&) = delete;
    ~SinVolcado() {
        if (antes_ > 0) ::prctl(PR_SET_DUMPABLE, antes_);
    }

  private:
    int antes_;
};

Respuesta llamar(Paso paso, const Equipo& equipo, const ApagadoRemoto& a) {
    if (comandos::VeredictoDeHost h = comandos::validar_host(equipo.nombre);
        h != comandos::VeredictoDeHost::valido)
        return fallar(windows::parametro_incorrecto, texto::a_utf8(comandos::motivo(h)) + ".");
    if (paso != Paso::anular)
        if (std::string porque = revisar_mensaje(a.comentario); !porque.empty())
            return fallar(windows::parametro_incorrecto,
                          "No se envió nada a " + equipo.nombre + ": " + porque + ".");
    SinVolcado sin_volcado;
    Descriptor credenciales;
    if (!equipo.credenciales.empty()) {
        // The checks are made on the descriptor net is handed, so the file cannot be swapped
        // between them and its use.
        credenciales = Descriptor(
            ::open(equipo.credenciales.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        std::string porque =
            !credenciales.valido()
                ? "no se puede abrir " + equipo.credenciales + " (" + std::strerror(errno) + ")"
                : revisar_credenciales(credenciales.get(), equipo.credenciales, ::geteuid());
        if (!porque.empty())
            return fallar(fallo_propio, "No se envió nada a " + equipo.nombre +
                                            ": el archivo de credenciales no sirve: " + porque +
                                            ".");
    }
    std::vector<std::string> argumentos{"net"};
    for (std::string& s : argumentos_de_net(paso, equipo, a)) argumentos.push_back(std::move(s));
    ProcesoAcabado e = ejecutar(argumentos, credenciales.get(), espera_net_us);
    if (!e.fallo.empty())
        return fallar(fallo_propio,
                      "No se pudo ejecutar «net» (" + e.fallo + ")" +
                          (e.error_al_empezar == ENOENT
                               ? ": para llegar a un PC con Windows hace falta Samba (paquete "
                                 "samba-common-bin)."
                               : ". No se envió nada."));
    return traducir(paso, equipo, e);
}

}  // namespace

namespace {

// The delay as sent, and why it is not the one asked when it is not.
std::string en_cuanto(const ApagadoRemoto& a) {
    const long long enviados = segundos_en_el_cable(a.segundos);
    std::string r = "en " + std::to_string(enviados) + (enviados == 1 ? " segundo" : " segundos");
    if (enviados != a.segundos)
        r += " (se pidieron " + std::to_string(a.segundos) +
             ", pero net toma 0 por «sin plazo» y enviaría su propio plazo de 20 segundos: se "
             "envía 1, lo más cerca que puede)";
    return r;
}

}  // namespace

Respuesta programar_en_windows(const Equipo& equipo, const ApagadoRemoto& a, bool ensayo) {
    Respuesta r = llamar(ensayo ? Paso::ensayar : Paso::programar, equipo, a);
    if (r.codigo != codigo::hecho) return r;
    const std::string accion = a.reiniciar ? "reiniciar" : "apagar";
    const std::string mensaje =
        a.comentario.empty() ? "sin mensaje" : "con el mensaje «" + a.comentario + "»";
    const std::string forzado =
        a.forzar ? "forzando el cierre de los programas" : "sin forzar el cierre de los programas";
    const auto de_mas = static_cast<std::uint64_t>(segundos_en_el_cable(a.segundos) - a.segundos);
    if (ensayo)
        return decir(
            "Ensayo: " + equipo.nombre +
            " (Windows) respondió y aceptó sus credenciales; no se le pidió nada más.\n"
            "Se le habría pedido " +
            accion + " " + en_cuanto(a) + " (el " + hora_local(a.plazo + de_mas * 1000000u) +
            "), " + mensaje + ", " + forzado +
            ".\nNo se comprobó si su cuenta tiene allí el derecho a apagar el equipo desde "
            "la red: la llamada del ensayo no lo necesita.");
    std::string aviso = "El equipo " + equipo.nombre +
                        (a.reiniciar ? " se reiniciará " : " se apagará ") + en_cuanto(a) + ".";
    if (!a.comentario.empty()) aviso += "\nMensaje: " + a.comentario;
    return decir(aviso);
}

Respuesta anular_en_windows(const Equipo& equipo) {
    // The abort arguments use none of the shutdown's details, so a default value is enough.
    Respuesta r = llamar(Paso::anular, equipo, {});
    if (r.codigo != codigo::hecho) return r;
    return decir("Se anuló el apagado programado de " + equipo.nombre + ".");
}

}  // namespace logind
