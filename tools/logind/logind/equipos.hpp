// The computers the user has said how to reach: $XDG_CONFIG_HOME/durmar/equipos, one a line,
// `NOMBRE FORMA [CREDENCIALES]`. A computer not listed is a Linux one, reached over ssh.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace logind {

// What the file names a computer: "linux" (spelt otherwise here, as a bare linux is a macro in
// the GNU dialects of C++) or "windows".
enum class Forma { gnu_linux, windows };

struct Equipo {
    std::string nombre;
    Forma forma = Forma::gnu_linux;
    std::string credenciales;  // a Windows computer's credentials file, empty for Kerberos
};

struct ListaDeEquipos {
    std::vector<Equipo> equipos;
    std::string error;  // why the file cannot be used, naming it and the line; empty when good
};

// The file's path, empty when there is no home folder to put it in. A relative
// XDG_CONFIG_HOME is ignored, so the file never moves with the working directory.
std::string ruta_de_equipos();

// `texto` as the file `archivo` holds it; a leading "~/" in a credentials path is `casa`.
ListaDeEquipos analizar_equipos(std::string_view texto, std::string_view archivo,
                                std::string_view casa);

// The user's file; no file at all is an empty list.
ListaDeEquipos leer_equipos();

// Names compare as Windows compares them, without regard to ASCII letter case.
const Equipo* buscar_equipo(const ListaDeEquipos& lista, std::string_view nombre);

}  // namespace logind
