/*
 * Turns a shutdown, a cancel or a rehearsal for a Windows computer into one run of Samba's net,
 * and net's output back into a Windows exit code with a Spanish message. The two public operations
 * at the end go through llamar, which checks the host name and the credentials file before
 * anything is started, builds the arguments, runs net within the time bound and hands the outcome
 * to traducir. A success comes back from there without text, so each operation writes its own
 * notice. No state is kept between calls.
 */
#include "logind/remoto_windows.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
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
#include "logind/proceso.hpp"
#include "logind/reloj.hpp"
#include "texto/cp850.hpp"

namespace logind {

namespace {

using sustituto::decir;
using sustituto::fallar;
using sustituto::fallo_propio;
using sustituto::Respuesta;
namespace codigo = comandos::codigo;

// net has no timeout of its own that covers every step (its connection alone may wait 20 s and
// then try another port): the same bound as a Linux computer over ssh.
constexpr std::uint64_t espera_net_us = 20'000'000;
constexpr int codigo_en_curso = 1115;  // ERROR_SHUTDOWN_IN_PROGRESS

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

}  // namespace

// The list starts at "rpc"; llamar puts the program's name before it. Each element reaches net as
// one argument with no shell between, so spaces and quotes in the comment need no escaping.
std::vector<std::string> argumentos_de_net(Paso paso, const Equipo& equipo,
                                           const ApagadoRemoto& a) {
    std::vector<std::string> r{"rpc"};
    switch (paso) {
        case Paso::programar:
            r.push_back("shutdown");
            r.push_back("--timeout=" + std::to_string(a.segundos));
            // Joined to its option with "=", a comment that begins with a dash is still read as a
            // value.
            if (!a.comentario.empty()) r.push_back("--comment=" + a.comentario);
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
    // Without a file the only way in is a Kerberos ticket: net must not ask for a password, nor
    // settle for another kind of login.
    if (equipo.credenciales.empty()) {
        r.push_back("--no-pass");
        r.push_back("--use-kerberos=required");
    } else {
        // Descriptor 3 is where ejecutar places the file that llamar opened and checked, so net
        // reads that same open file and no password appears among the arguments.
        r.push_back("--authentication-file=/dev/fd/3");
    }
    // Level 1 is where net names the error a failed abort got back.
    r.push_back("--debuglevel=1");
    return r;
}

// Returns the first problem found, worded to complete llamar's message. The type is tested before
// owner and mode, so advice about chown or chmod is given only for a regular file.
std::string revisar_credenciales(int fd, std::string_view ruta, unsigned uid) {
    struct stat st {};
    const std::string nombre(ruta);
    if (::fstat(fd, &st) != 0)
        return "no se puede examinar " + nombre + " (" + std::strerror(errno) + ")";
    if (!S_ISREG(st.st_mode)) return nombre + " no es un archivo normal";
    if (st.st_uid != uid)
        return nombre + " es del usuario " + std::to_string(st.st_uid) +
               ", no suyo; hágalo suyo con «chown " + std::to_string(uid) + " " + nombre + "»";
    // Any permission bit for group or others is refused: 0640 & 077 leaves 040, while 0600 and
    // 0400 leave 0.
    if ((st.st_mode & 077) != 0) {
        std::array<char, 8> modo{};
        std::snprintf(modo.data(), modo.size(), "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return "los permisos de " + nombre + " (" + modo.data() +
               ") dejan que otros lo lean; déjelo solo para usted con «chmod 600 " + nombre + "»";
    }
    return {};
}

// The exit status decides success, whatever was printed. On failure the first matching test wins,
// so their order is part of the result: the output can hold errors from several attempts, and the
// Kerberos and login causes, which have their own remedies, are tried before the network ones.
Respuesta traducir(Paso paso, const Equipo& equipo, int estado, std::string_view salida) {
    const std::string& host = equipo.nombre;
    const std::string al = " al " + que_se_hace(paso);
    const std::string error = nombre_de_error(salida);
    // Some failures are recognised by a sentence with no error name in it; for those the cause
    // quotes net's whole output.
    const std::string causa = " (" + (error.empty() ? palabras_de_net(salida) : error) + ")";
    if (estado == 0) return decir("");
    if (dice(salida, "Kerberos auth with") && dice(salida, "not possible"))
        return fallar(codigo::acceso_denegado,
                      "Acceso denegado.(5)\nNo hay un vale de Kerberos con el que entrar en " +
                          host + al +
                          ": obtenga uno con «kinit», o ponga un archivo de credenciales en la "
                          "línea de " +
                          host + " de " + ruta_de_equipos() + ".");
    // A computer outside a domain offers no Kerberos at all.
    if (dice(salida, "Could not find a suitable mechtype"))
        return fallar(codigo::acceso_denegado,
                      "Acceso denegado.(5)\n" + host + " no acepta Kerberos" + al +
                          " (un equipo que no es de un dominio no lo acepta): ponga un archivo de "
                          "credenciales en la línea de " +
                          host + " de " + ruta_de_equipos() + ".");
    if (dice(salida, "NT_STATUS_LOGON_FAILURE"))
        return fallar(codigo::acceso_denegado, "Acceso denegado.(5)\n" + host +
                                                   " no aceptó el usuario o la contraseña" + causa +
                                                   al + ".");
    if (dice(salida, "WERR_ACCESS_DENIED") || dice(salida, "NT_STATUS_ACCESS_DENIED"))
        return fallar(codigo::acceso_denegado,
                      "Acceso denegado.(5)\n" + host + " no deja " + que_se_hace(paso) + causa +
                          ": su cuenta necesita allí el derecho a apagar el equipo desde la red.");
    constexpr std::array<std::string_view, 6> inalcanzable = {
        "NT_STATUS_CONNECTION_REFUSED",     "NT_STATUS_HOST_UNREACHABLE",
        "NT_STATUS_NETWORK_UNREACHABLE",    "NT_STATUS_IO_TIMEOUT",
        "Unable to find a suitable server", "NT_STATUS_BAD_NETWORK_NAME"};
    if (std::ranges::any_of(inalcanzable, [&](std::string_view p) { return dice(salida, p); }))
        return fallar(codigo::equipo_inalcanzable,
                      "No se ha encontrado la ruta de acceso de la red.(53)\nNo se pudo llegar a " +
                          host + causa + al + ".");
    // 1190 is 0x4a6 in hexadecimal, hence the second spelling, 0xc00004a6.
    if (es_error(salida, "WERR_SHUTDOWN_IS_SCHEDULED", "0xc00004a6"))
        return fallar(codigo::ya_programado, "Ya se ha programado un apagado del sistema.(1190)\n" +
                                                 host + " ya tiene un apagado pendiente.");
    if (es_error(salida, "WERR_SHUTDOWN_IN_PROGRESS", "NT_STATUS_SHUTDOWN_IN_PROGRESS"))
        return fallar(codigo_en_curso,
                      "Ya se está apagando el sistema.(1115)\n" + host + " ya se está apagando.");
    // The "NO_" after the prefix keeps this name from matching the test above, which looks for
    // "WERR_SHUTDOWN" in one piece. Here 1116 is 0x45c.
    if (es_error(salida, "WERR_NO_SHUTDOWN_IN_PROGRESS", "0xc000045c"))
        return fallar(codigo::nada_que_anular,
                      "No se puede anular el apagado del sistema porque no había ningún apagado "
                      "en curso.(1116)\n" +
                          host + " no tenía ningún apagado pendiente.");
    return fallar(fallo_propio, "Falló" + al + " de " + host + " (net terminó con " +
                                    std::to_string(estado) + "): " + palabras_de_net(salida) + ".");
}

namespace {

// The single route to net for all three steps. Callers must compare the returned code with hecho
// before adding their notice, since every failure already carries its full message.
Respuesta llamar(Paso paso, const Equipo& equipo, const ApagadoRemoto& a) {
    if (comandos::Host h = comandos::validar_host(equipo.nombre); h != comandos::Host::valido)
        return fallar(codigo::parametro_incorrecto, "El parámetro no es correcto.(87)\n" +
                                                        consola::a_utf8(comandos::motivo(h)) + ".");
    // Declared outside the block so that the file is still open when ejecutar passes it on.
    Descriptor credenciales;
    if (!equipo.credenciales.empty()) {
        // The checks are made on the descriptor net is handed, so the file cannot be swapped
        // between them and its use.
        credenciales = Descriptor(
            ::open(equipo.credenciales.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        // The descriptor is tested before revisar_credenciales uses it. O_NONBLOCK lets the open
        // of a FIFO return at once instead of waiting for a writer; the regular-file test then
        // rejects it.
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
    Ejecucion e = ejecutar(argumentos, credenciales.get(), espera_net_us);
    // Must come before the a_tiempo test: a program that could not be started also leaves a_tiempo
    // false, and would be reported as a host that did not answer.
    if (!e.fallo.empty())
        return fallar(fallo_propio, "No se pudo ejecutar «net» (" + e.fallo +
                                        "): para llegar a un PC con Windows hace falta Samba "
                                        "(paquete samba-common-bin).");
    if (!e.a_tiempo)
        return fallar(codigo::equipo_inalcanzable,
                      "No se ha encontrado la ruta de acceso de la red.(53)\n" + equipo.nombre +
                          " no respondió en " + std::to_string(espera_net_us / 1000000) +
                          " segundos al " + que_se_hace(paso) + ": se dejó de esperar.");
    return traducir(paso, equipo, e.estado, e.salida);
}

}  // namespace

// A rehearsal makes the read-only query in place of the shutdown call, so its success proves the
// connection and login but not the right to shut down. net is given the delay in seconds; plazo
// serves only to show the local time in the rehearsal's notice.
Respuesta programar_en_windows(const Equipo& equipo, const ApagadoRemoto& a, bool ensayo) {
    Respuesta r = llamar(ensayo ? Paso::ensayar : Paso::programar, equipo, a);
    if (r.codigo != codigo::hecho) return r;
    const std::string accion = a.reiniciar ? "reiniciar" : "apagar";
    const std::string mensaje =
        a.comentario.empty() ? "sin mensaje" : "con el mensaje «" + a.comentario + "»";
    const std::string forzado =
        a.forzar ? "forzando el cierre de los programas" : "sin forzar el cierre de los programas";
    if (ensayo)
        return decir("Ensayo: " + equipo.nombre +
                     " (Windows) respondió y aceptó sus credenciales; no se le pidió nada más.\n"
                     "Se le habría pedido " +
                     accion + " en " + std::to_string(a.segundos) + " segundos (el " +
                     hora_local(a.plazo) + "), " + mensaje + ", " + forzado + ".");
    std::string aviso = "El equipo " + equipo.nombre +
                        (a.reiniciar ? " se reiniciará" : " se apagará") + " en " +
                        std::to_string(a.segundos) + " segundos.";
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
