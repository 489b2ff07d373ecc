#include "nucleovs.hpp"

#include "nucleo.hpp"
#include "pantalla/colores.hpp"
#include "remoto.hpp"
#include "texto/cp850.hpp"

using texto::operator""_cp850;

const Familia& familia_vista() {
    static const Familia f{
        .titulo_menu = "WINDOWS VISTA",
        .pista = "Si no tienes windows Vista borra de la unidad C \"durmar.cnf\"",
        .acciones = {durmarvs, anularvs, cerrarvs, winvistaremoto},
        .selector = selectorvs,
        .encabezado_selector = true,
        .columna_selector = 10,
        .limite_windows = 600,
        .titulo_programar = "PROGRAMAR",
        .linea_opcion2 = "> Pulsa 2 si es correcto, y Windows llevara la cuenta atras.",
        .avisos = {"AVISO1: Windows Vista no avisa de cuanto queda para el cierre",
                   "AVISO2: Si el tiempo es superior a 600 seg no es posible que Vista lleve",
                   "la cuenta atras :-("},
        .color_opcion3 = pantalla::color::magenta,
        .titulo_anular = "ANULAR",
        .mensaje_anulado = "Ya no se durmara!\n",
        .titulo_cerrar = "CERRAR SESIÓN VISTA"_cp850,
        .titulo_remoto = "PROGRMAR REMOTO DESDE VISTA",
        .aviso_remoto = "Utiliza solo la Opcion 2 si el ordenador destino es XP o 2000",
        .aviso_remoto_desde = INT_MIN,
        .aviso_remoto_hasta = 600,
        .avisos_remotos = {"AVISO1: Windows Vista no avisa de cuanto tiempo queda para el cierre",
                           "AVISO2: Si el tiempo es superior a 600 seg no es posible que Vista "
                           "lleve",
                           "la cuenta atras :-("},
        .titulo_anular_remoto = "ANULAR REMOTO VISTA",
        .anular_remoto_propio = false,
        .color_anular_remoto = pantalla::color::amarillo,
        .pregunta_host_anular =
            "Escribe la dirección IP o el nombre de Red del ordenador remoto"_cp850,
        .recordatorio_anular = "Recuerda q una dirección IP es del tipo AAA.BBB.CCC.DDD"_cp850,
        .comandos =
            {
                .final_local = "shutdown /s /f /t 15 /c \"Para anular ejecuta durmar y selecciona "
                               "anular apagado.Qdan 15seg\"",
                .programada_local = "shutdown /s /f /t %i /c \"Para anular ejecuta durmar y "
                                    "selecciona anular apagado.Qdan %iseg\"",
                .anular_local = "shutdown /a",
                .cerrar_sesion = "shutdown /l /f",
                .final_remota =
                    "shutdown /s /f /t 15 /m %s /c \"Apagado automático remoto quedan 15 seg\""_cp850,
                .programada_remota =
                    "shutdown /s /f /t %i /m %s /c \"Se ha programado un apagado remoto\"",
                .anular_remota = "shutdown /a /m %s",
            },
    };
    return f;
}

int winvista() {
    return nucleo::menu(familia_vista());
}
int durmarvs(std::string_view nxm, int cpn) {
    return nucleo::durmar(familia_vista(), Saludo{nxm, cpn});
}
int anularvs(std::string_view nxm, int cpn) {
    return nucleo::anular(familia_vista(), Saludo{nxm, cpn});
}
int cerrarvs(std::string_view nxm, int cpn) {
    return nucleo::cerrar(familia_vista(), Saludo{nxm, cpn});
}
// remoto::remoto opens the selector through the table, so control comes back to selectorvs before
// the schedule or the cancel runs.
int winvistaremoto(std::string_view nxm, int cpn) {
    return remoto::remoto(familia_vista(), Saludo{nxm, cpn});
}
// Takes no greeting from the caller, because remoto::selector loads its own.
int selectorvs() {
    return remoto::selector(familia_vista());
}
