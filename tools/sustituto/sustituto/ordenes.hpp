// Windows' shutdown and logoff tools as an interpreter meets them: the options of both dialects
// parsed into an Orden, and the flow of one `cmd /c <line>` with the effects left to whoever
// carries the orders out (the stand-in only writes them down; others may do them for real).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comandos/palabras_de_windows.hpp"

namespace sustituto {

enum class Accion { ninguna, apagar, reiniciar, anular, cerrar_sesion };

// What one shutdown line asks for; a value is present only when its option was given.
struct Orden {
    Accion accion = Accion::ninguna;
    std::optional<long long> segundos;  // -t, at most ten years
    std::optional<std::string> comentario;
    std::optional<std::string> host;  // without the XP dialect's leading backslashes
    bool forzar = false;
    bool ayuda = false;
};

// Windows' wait when -t is absent, and its longest.
inline constexpr long long espera_por_omision = 30;
inline constexpr long long espera_maxima = 315360000;

long long segundos_de(const Orden& orden);

// Decimal digits only, and at most `maximo`; checked before it can overflow.
std::optional<long long> numero(std::string_view cifras, long long maximo);

struct Analisis {
    Orden orden;
    std::string error;  // empty when the options are good
};

Analisis analizar_shutdown(const std::vector<std::string>& opciones);
// The error in logoff's options, empty when they are good.
std::string analizar_logoff(const std::vector<std::string>& opciones);

// cmd finds shutdown.exe as well as shutdown, in any letter case: the name it runs.
std::string nombre_de_orden(std::string_view nombre);

// The line of `cmd /c <line>` from the arguments after the program's name, its pieces joined
// by blanks; nothing without /c.
std::optional<std::string> linea_de_cmd(const std::vector<std::string>& argumentos);

// What one line leaves behind: its exit code (Windows'), what it printed on standard output
// and then on standard error, each ending in a new line when not empty.
struct Respuesta {
    int codigo = 0;
    std::string salida;
    std::string error;
};

// The code of a failure of the stand-in's own or durmar-logind's (no bus, no session, a state
// it cannot read), which no Windows tool has a code for.
inline constexpr int fallo_propio = 1;

Respuesta decir(std::string_view texto);
Respuesta fallar(int codigo, std::string_view texto);
// Windows' words for its code alone, or followed by what this run adds on lines of their own.
Respuesta fallar(const comandos::DeWindows& w);
Respuesta fallar(const comandos::DeWindows& w, std::string_view detalle);
// Bad options, in the words of shutdown, with code 87.
Respuesta parametro_no_valido(std::string_view detalle);

// The two usage lines of shutdown, one per dialect.
extern const std::string_view uso_de_shutdown;

class Efectos {
  public:
    virtual ~Efectos() = default;
    virtual Respuesta programar(const Orden& orden) = 0;  // apagar or reiniciar
    virtual Respuesta anular(const Orden& orden) = 0;
    virtual Respuesta cerrar_sesion() = 0;
    virtual Respuesta ayuda() = 0;
};

// One `cmd /c <line>`: split, parsed, and carried out by `efectos` when the options are good.
Respuesta interpretar(std::string_view linea, Efectos& efectos);

}  // namespace sustituto
