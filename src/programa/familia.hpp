// Everything in which the XP family and the Vista family differ, as data. The menu and the
// actions are written once and read their family's table.
#pragma once

#include <array>
#include <climits>
#include <string_view>

#include "comandos/comandos.hpp"

// An action of the local options menu: greeting text and greeting flag. The menu ignores what
// it returns.
using AccionDelMenu = int (*)(std::string_view nxm, int cpn);
// The family's remote options selector: 1 to schedule a remote shutdown, 2 to cancel one.
using Selector = int (*)();

// What an action returns.
namespace resultado {
inline constexpr int hecho = 0;        // the command was handed over (or the cancel screen shown)
inline constexpr int cancelado = 1;    // key '4' on a schedule's confirmation screen
inline constexpr int abandonado = -1;  // key '3' on the log-off confirmation screen
}  // namespace resultado

struct Familia {
    // Local options menu and remote options selector.
    std::string_view titulo_menu;
    std::string_view pista;  // row 20: delete durmar.cnf if the family is wrong
    std::array<AccionDelMenu, 4> acciones;
    Selector selector;         // what the remote action (acciones[3]) opens with
    bool encabezado_selector;  // "******OPCIONES REOMTAS*******" at row 6 of the selector
    int columna_selector;

    // Scheduled shutdown and remote shutdown: Windows' own countdown is offered only up to
    // this many seconds.
    int limite_windows;

    // Scheduled shutdown.
    std::string_view titulo_programar;
    std::string_view linea_opcion2;
    std::array<std::string_view, 3> avisos;  // rows 13, 15, 16; empty where the family has none
    int color_opcion3;

    // Cancel.
    std::string_view titulo_anular;
    std::string_view mensaje_anulado;

    // Timed log-off.
    std::string_view titulo_cerrar;

    // Remote shutdown: entry title, the warning of row 17 and the delays that show it, and
    // the AVISO lines.
    std::string_view titulo_remoto;
    std::string_view aviso_remoto;
    int aviso_remoto_desde;
    int aviso_remoto_hasta;
    std::array<std::string_view, 3> avisos_remotos;

    // Remote cancel.
    std::string_view titulo_anular_remoto;
    bool anular_remoto_propio;  // drawn in place (greeting opened by 0xF0), not by borradot
    int color_anular_remoto;
    std::string_view pregunta_host_anular;
    std::string_view recordatorio_anular;

    comandos::Dialecto comandos;
};

const Familia& familia_xp();
const Familia& familia_vista();
