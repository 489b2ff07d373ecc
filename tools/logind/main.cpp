// durmar-logind: plays Windows' command interpreter (`cmd /c <line>`) like durmar-cmd, with the
// same splitting and the same options, but carries the shutdown and logoff tools' effects out
// for real through systemd's logind. Chosen by the user with COMSPEC; with DURMAR_ENSAYO set
// it rehearses: logind's dry-run shutdown types, and a log-off that only names the session.

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "comandos/canal.hpp"
#include "comandos/ensayo.hpp"
#include "linea_de_ordenes/argumentos_del_proceso.hpp"
#include "logind/equipos.hpp"
#include "logind/logind.hpp"
#include "logind/proceso.hpp"
#include "logind/reloj.hpp"
#include "logind/remoto_windows.hpp"
#include "sustituto/linux/canal.hpp"
#include "sustituto/ordenes.hpp"

namespace {

using sustituto::Accion;
using sustituto::Orden;
using sustituto::Respuesta;

// Where a remote order goes: a host listed as a Windows PC is reached through its own remote
// shutdown call, any other over ssh. A list that cannot be read sends the order nowhere.
struct Destino {
    std::optional<logind::Equipo> windows;
    std::string rechazo;
};

Destino destino_de(const std::optional<std::string>& host) {
    if (!host) return {};
    logind::ListaDeEquipos lista = logind::leer_equipos();
    if (!lista.error.empty()) return {std::nullopt, lista.error};
    const logind::Equipo* e = logind::buscar_equipo(lista, *host);
    if (!e || e->forma != logind::Forma::windows) return {};
    logind::Equipo equipo = *e;
    equipo.nombre = *host;
    return {equipo, {}};
}

class EfectosLogind final : public sustituto::Efectos {
  public:
    EfectosLogind(std::uint64_t ahora, bool ensayo) : ahora_(ahora), ensayo_(ensayo) {}

    Respuesta programar(const Orden& orden) override {
        Destino d = destino_de(orden.host);
        if (!d.rechazo.empty()) return sustituto::fallar(sustituto::fallo_propio, d.rechazo);
        long long segundos = sustituto::segundos_de(orden);
        const std::uint64_t plazo = ahora_ + static_cast<std::uint64_t>(segundos) * 1000000u;
        if (d.windows)
            return logind::programar_en_windows(*d.windows,
                                                {segundos, plazo, orden.comentario.value_or(""),
                                                 orden.forzar, orden.accion == Accion::reiniciar},
                                                ensayo_);
        std::string tipo = orden.accion == Accion::reiniciar ? "reboot" : "poweroff";
        if (ensayo_) tipo = "dry-" + tipo;
        return logind::programar(orden.host,
                                 {tipo, plazo, segundos, orden.comentario.value_or("")});
    }

    // A rehearsed cancel is a real one: cancelling never does harm.
    Respuesta anular(const Orden& orden) override {
        Destino d = destino_de(orden.host);
        if (!d.rechazo.empty()) return sustituto::fallar(sustituto::fallo_propio, d.rechazo);
        if (d.windows) return logind::anular_en_windows(*d.windows);
        return logind::anular(orden.host);
    }

    Respuesta cerrar_sesion() override { return logind::cerrar_sesion(ensayo_); }

    Respuesta ayuda() override {
        return sustituto::decir(std::string(sustituto::uso_de_shutdown) +
                                "\nCon durmar-logind las órdenes se cumplen de verdad, a través "
                                "de logind (DURMAR_ENSAYO=1 para ensayar).");
    }

  private:
    std::uint64_t ahora_;  // the deadline counts from the moment the line was run
    bool ensayo_;
};

void escribir(const std::string& texto, std::FILE* destino) {
    std::fwrite(texto.data(), 1, texto.size(), destino);
    std::fflush(destino);
}

}  // namespace

int main(int argc, char** argv) {
    sustituto::presentarse(comandos::canal::dice_ensaya);
    const std::uint64_t ahora = logind::microsegundos(CLOCK_REALTIME);
    auto linea = sustituto::linea_de_cmd(linea_de_ordenes::argumentos_tras_el_nombre(argc, argv));
    if (!linea) {
        escribir("Uso: durmar-logind /c <orden>\n", stderr);
        return 1;
    }
    EfectosLogind efectos(ahora, comandos::ensayo_pedido());
    Respuesta r = sustituto::interpretar(*linea, efectos);
    escribir(r.salida, stdout);
    escribir(r.error, stderr);
    logind::acabar_por_la_senal_recibida();
    return r.codigo;
}
