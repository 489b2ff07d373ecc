// durmar-cmd: plays Windows' command interpreter (`cmd /c <line>`) and its `shutdown` and
// `logoff` tools on Linux, so that the program's command lines can run where Windows is absent.
// Nothing is ever powered off or logged out: a scheduled shutdown is only written down in a
// state file on the stand-in drive C:, where a later run can find it and cancel it.

#include <cstdio>

#include "comandos/canal.hpp"
#include "linea_de_ordenes/argumentos_del_proceso.hpp"
#include "sustituto/linux/almacen_unidad_c.hpp"
#include "sustituto/linux/canal.hpp"
#include "sustituto/linux/usuario.hpp"
#include "sustituto/ordenes.hpp"
#include "sustituto/simulacion.hpp"
#include "unidad_c/linux/unidad_c.hpp"

int main(int argc, char** argv) {
    using namespace sustituto;
    presentarse(comandos::canal::dice_simula);
    Respuesta r = fallar(fallo_propio, "Uso: durmar-cmd /c <orden>");
    if (auto linea = linea_de_cmd(linea_de_ordenes::argumentos_tras_el_nombre(argc, argv))) {
        unidad_c::UnidadC unidad(unidad_c::UnidadC::raiz_del_entorno());
        AlmacenUnidadC almacen(unidad);
        Simulacion simulacion(almacen, ahora(), usuario());
        r = interpretar(*linea, simulacion);
    }
    std::fwrite(r.salida.data(), 1, r.salida.size(), stdout);
    std::fflush(stdout);
    std::fwrite(r.error.data(), 1, r.error.size(), stderr);
    return r.codigo;
}
