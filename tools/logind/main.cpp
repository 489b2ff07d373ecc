// durmar-logind: plays Windows' command interpreter (`cmd /c <line>`) like durmar-cmd, with the
// same splitting and the same options, but carries the shutdown and logoff tools' effects out
// for real through systemd's logind. Chosen by the user with COMSPEC; with DURMAR_ENSAYO set
// it rehearses: logind's dry-run shutdown types, and a log-off that only names the session.

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "consola/ensayo.hpp"
#include "logind/logind.hpp"
#include "logind/reloj.hpp"
#include "sustituto/ordenes.hpp"

namespace {

using sustituto::Accion;
using sustituto::Orden;
using sustituto::Respuesta;

class EfectosLogind final : public sustituto::Efectos {
  public:
    EfectosLogind(std::uint64_t ahora, bool ensayo) : ahora_(ahora), ensayo_(ensayo) {}

    Respuesta programar(const Orden& orden) override {
        std::string tipo = orden.accion == Accion::reiniciar ? "reboot" : "poweroff";
        if (ensayo_) tipo = "dry-" + tipo;
        long long segundos = sustituto::segundos_de(orden);
        return logind::programar(
            orden.host, {tipo, ahora_ + static_cast<std::uint64_t>(segundos) * 1000000u, segundos,
                         orden.comentario.value_or("")});
    }

    Respuesta anular(const Orden& orden) override { return logind::anular(orden.host); }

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
    const std::uint64_t ahora = logind::microsegundos(CLOCK_REALTIME);
    auto linea = sustituto::linea_de_cmd(std::vector<std::string>(argv + 1, argv + argc));
    if (!linea) {
        escribir("Uso: durmar-logind /c <orden>\n", stderr);
        return 1;
    }
    EfectosLogind efectos(ahora, consola::ensayo_pedido());
    Respuesta r = sustituto::interpretar(*linea, efectos);
    escribir(r.salida, stdout);
    escribir(r.error, stderr);
    return r.codigo;
}
