/*
 * Loads the user's list of computers and finds one in it by name. leer_equipos opens the file,
 * checks on the open descriptor what it is and who may write it, reads it whole and passes the
 * text to analizar_equipos. That splits it into lines and fields and stops at the first bad line.
 * Errors travel as text inside the returned list, so a caller must look at `error` before taking
 * an empty list to mean that nothing is configured.
 */
#include "logind/equipos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "descriptores/descriptores.hpp"
#include "fontaneria/carpetas.hpp"
#include "logind/archivo_propio.hpp"
#include "texto/minusculas.hpp"

namespace logind {

namespace {

// A list of computers has no business being large; a bigger file is taken as damaged.
constexpr std::size_t tamanio_maximo = 1 << 20;

// Counting '\r' as blank lets a file with Windows line endings read the same.
bool blanco(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// A '#' starts a comment even in the middle of a field, so neither names nor paths can contain
// one. The fields are views into the caller's text and last only as long as it does.
std::vector<std::string_view> campos_de(std::string_view linea) {
    if (auto almohadilla = linea.find('#'); almohadilla != std::string_view::npos)
        linea = linea.substr(0, almohadilla);
    std::vector<std::string_view> campos;
    std::size_t i = 0;
    while (i < linea.size()) {
        while (i < linea.size() && blanco(linea[i])) ++i;
        std::size_t inicio = i;
        while (i < linea.size() && !blanco(linea[i])) ++i;
        // Trailing blanks leave i equal to inicio, and no empty field is added.
        if (i > inicio) campos.push_back(linea.substr(inicio, i - inicio));
    }
    return campos;
}

// The line's computer, or why it cannot be read.
std::string leer_linea(const std::vector<std::string_view>& campos, std::string_view casa,
                       Equipo& equipo) {
    // campos[0] exists because analizar_equipos skips lines without fields.
    if (campos.size() < 2)
        return "falta la forma (windows o linux) tras «" + std::string(campos[0]) + "»";
    if (campos.size() > 3) return "sobran campos (se espera NOMBRE FORMA [CREDENCIALES])";
    equipo.nombre = campos[0];
    if (campos[1] == "windows")
        equipo.forma = Forma::windows;
    else if (campos[1] == "linux")
        equipo.forma = Forma::gnu_linux;
    else
        return "forma desconocida «" + std::string(campos[1]) + "» (se espera windows o linux)";
    if (campos.size() < 3) return {};
    if (equipo.forma != Forma::windows)
        return "un equipo linux no lleva archivo de credenciales (se llega a él por ssh)";
    std::string_view ruta = campos[2];
    if (ruta.starts_with("~/")) {
        if (casa.empty()) return "no se sabe cuál es la carpeta personal para «~/»";
        // substr(1) keeps the slash: "~/clave" with the home folder "/home/ana" gives
        // "/home/ana/clave".
        equipo.credenciales = std::string(casa) + std::string(ruta.substr(1));
    } else if (ruta.starts_with('/')) {
        equipo.credenciales = ruta;
    } else {
        // A relative path would change with the folder the program was started from.
        return "la ruta de las credenciales debe ser absoluta o empezar por «~/»";
    }
    return {};
}

}  // namespace

std::string ruta_de_equipos() {
    std::string configuracion = fontaneria::carpeta_xdg(fontaneria::CarpetaXdg::configuracion);
    return configuracion.empty() ? std::string() : configuracion + "/durmar/equipos";
}

ListaDeEquipos analizar_equipos(std::string_view texto, std::string_view archivo,
                                std::string_view casa) {
    ListaDeEquipos lista;
    std::size_t numero = 0;
    while (!texto.empty()) {
        // Blank and comment lines count too, so the number in an error is the one an editor shows.
        ++numero;
        std::size_t fin = texto.find('\n');
        std::string_view linea = texto.substr(0, fin);
        // The last line may lack its newline; then the whole remainder is consumed, which is what
        // ends the loop.
        texto.remove_prefix(fin == std::string_view::npos ? texto.size() : fin + 1);
        auto campos = campos_de(linea);
        if (campos.empty()) continue;
        Equipo equipo;
        if (std::string porque = leer_linea(campos, casa, equipo); !porque.empty()) {
            // The computers already read are dropped as well: with half a list, a Windows computer
            // further down would pass for an unlisted one, which is taken as Linux.
            lista.equipos.clear();
            lista.error = std::string(archivo) + ", línea " + std::to_string(numero) + ": " +
                          porque + ". No se envió nada.";
            return lista;
        }
        lista.equipos.push_back(std::move(equipo));
    }
    return lista;
}

ListaDeEquipos leer_equipos() {
    std::string ruta = ruta_de_equipos();
    if (ruta.empty()) return {};
    // O_NONBLOCK keeps the open from waiting for a writer if a FIFO sits at the path; the
    // regular-file check below then turns it away.
    descriptores::Descriptor archivo(
        ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!archivo.valido()) {
        // ENOTDIR means that some part of the path is not a folder, so the file cannot exist
        // either.
        if (errno == ENOENT || errno == ENOTDIR) return {};
        return {{},
                "No se puede leer " + ruta + " (" + std::strerror(errno) + "). No se envió nada."};
    }
    std::string texto;
    struct stat st {};
    std::string porque;
    if (::fstat(archivo.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        porque = "no es un archivo normal";
    } else if (std::string ajeno = revisar_archivo_propio(archivo.get(), ruta, ::geteuid(),
                                                          Permisos::nadie_mas_escribe);
               !ajeno.empty()) {
        // Its lines say where the user's credentials go: only the user may write them.
        return {{}, "No se usa " + ruta + ": " + ajeno + ". No se envió nada."};
    } else {
        char bloque[4096];
        ssize_t n = 0;
        // The limit is applied to the bytes read, not to st_size, so a file that grows meanwhile
        // is still bounded: the text passes 1 MiB by at most one block. Afterwards n is 0 at the
        // end of the file and negative on failure.
        while ((n = ::read(archivo.get(), bloque, sizeof bloque)) > 0 &&
               texto.size() <= tamanio_maximo)
            texto.append(bloque, static_cast<std::size_t>(n));
        if (n < 0)
            porque = std::strerror(errno);
        else if (texto.size() > tamanio_maximo)
            porque = "mide más de 1 MiB";
    }
    if (!porque.empty())
        return {{}, "No se puede leer " + ruta + " (" + porque + "). No se envió nada."};
    return analizar_equipos(texto, ruta, fontaneria::carpeta_personal());
}

// With duplicate names the first line wins. The pointer leads into `lista` and is valid only while
// that list lives unchanged; null means not listed.
const Equipo* buscar_equipo(const ListaDeEquipos& lista, std::string_view nombre) {
    for (const Equipo& e : lista.equipos)
        if (texto::iguales_sin_mayusculas(e.nombre, nombre)) return &e;
    return nullptr;
}

}  // namespace logind
