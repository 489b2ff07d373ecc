#include "nucleoxp.hpp"

#include "nucleo.hpp"
#include "pantalla/colores.hpp"
#include "remoto.hpp"
#include "texto/cp850.hpp"

using texto::operator""_cp850;

const Familia& familia_xp() {
    static const Familia f{
        .titulo_menu = "WINDOWS 2000/XP/2003 Server",
        .pista = "Si no tienes este windows borra de la unidad C \"durmar.cnf\"",
        .acciones = {durmarxp, anularxp, cerrarxp, winxpremoto},
        .selector = selectorxp,
        .encabezado_selector = false,
        .columna_selector = 20,
        .limite_windows = INT_MAX,
        .titulo_programar = "PROGRAMAR WIN 2000/XP/2003 Server",
        .linea_opcion2 = "> Pulsa 2 si es correcto, y aparecera la cuenta atras en primer plano",
        .avisos = {},
        .color_opcion3 = pantalla::color::azul_claro,
        .titulo_anular = "ANULAR 2000/XP/2003 Server",
        .mensaje_anulado = "Ya no se durmará!\n"_cp850,
        .titulo_cerrar = "CERRAR SESIÓN 2000/XP/2003 Server"_cp850,
        .titulo_remoto = "PROGRMAR REMOTO DESDE 2000/XP/2003 Server",
        .aviso_remoto = "Utiliza solo la Opción 2 si el ordenador destino es XP o 2000"_cp850,
        .aviso_remoto_desde = 600,
        .aviso_remoto_hasta = INT_MAX,
        .avisos_remotos = {},
        .titulo_anular_remoto = "ANULAR REMOTO 2000/XP/2003 Server",
        .anular_remoto_propio = true,
        .color_anular_remoto = pantalla::color::blanco,
        .pregunta_host_anular = "Escribe la direccion IP o el nombre de Red del ordenador remoto",
        .recordatorio_anular = "Recuerda q una direción IP es del tipo AAA.BBB.CCC.DDD"_cp850,
        .comandos =
            {
                .final_local = "shutdown -s -f -t 15 -c \"Para anularme ejecuta durmar 8.0 y "
                               "selecciona anular apagado\"",
                .programada_local = "shutdown -s -f -t %i -c \"Para anularme ejecuta durmar 8.0 y "
                                    "selecciona anular apagado\"",
                .anular_local = "shutdown -a",
                .cerrar_sesion = "logoff",
                .final_remota =
                    "shutdown -s -f -t 15 -m \\\\%s -c \"Apagado automático remoto quedan 15 seg\""_cp850,
                .programada_remota =
                    "shutdown -s -f -t %i -m \\\\%s -c \"Se ha programado un apagado remoto\"",
                .anular_remota = "shutdown -a -m \\\\%s",
            },
    };
    return f;
}

int winxp() {
    return nucleo::menu(familia_xp());
}
int durmarxp(std::string_view nxm, int cpn) {
    return nucleo::durmar(familia_xp(), Saludo{nxm, cpn});
}
int anularxp(std::string_view nxm, int cpn) {
    return nucleo::anular(familia_xp(), Saludo{nxm, cpn});
}
int cerrarxp(std::string_view nxm, int cpn) {
    return nucleo::cerrar(familia_xp(), Saludo{nxm, cpn});
}
int winxpremoto(std::string_view nxm, int cpn) {
    return remoto::remoto(familia_xp(), Saludo{nxm, cpn});
}
// remoto::remoto reads a result of 1 as schedule and any other as cancel.
int selectorxp() {
    return remoto::selector(familia_xp());
}
