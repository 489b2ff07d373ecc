// The stand-in's flow in this process: lines interpreted against a state kept in memory, at a
// time the test chooses.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "casos.hpp"
#include "comandos/comandos.hpp"
#include "familia.hpp"
#include "sustituto/estado.hpp"
#include "sustituto/simulacion.hpp"
#include "texto/cp850.hpp"

namespace {

using sustituto::Respuesta;

// Keeps the state in memory and notes whether the lock was held when it was read and replaced.
class AlmacenEnMemoria : public sustituto::Almacen {
  public:
    // Stands for the stored state: leer hands it out, reemplazar overwrites it, and a test may
    // assign it directly to plant a state that no order wrote.
    sustituto::Contenido contenido;
    bool se_puede_bloquear = true;
    bool ocupado = false;  // when it cannot: someone else holds it
    // When false, reemplazar reports failure and leaves contenido as it was, so a test can tell a
    // refused write from one that never took place.
    bool se_puede_escribir = true;
    bool bloqueado = false;
    std::vector<std::string> sucesos;  // "leer" or "reemplazar", with "*" when under the lock

    // On failure the lock pointer is null and ocupado says which failure it was. On success the
    // returned object is the lock: bloqueado stays true until that object is destroyed, so the
    // caller has to keep it for as long as it reads and replaces.
    sustituto::Bloqueo bloquear() override {
        if (!se_puede_bloquear) return {nullptr, ocupado};
        return {std::make_unique<CerrojoDelEstado>(bloqueado)};
    }
    sustituto::Contenido leer() override {
        sucesos.push_back(bloqueado ? "leer*" : "leer");
        return contenido;
    }
    bool reemplazar(std::string_view nuevo) override {
        // The attempt is noted before the refusal below, so sucesos also lists writes that failed.
        sucesos.push_back(bloqueado ? "reemplazar*" : "reemplazar");
        if (!se_puede_escribir) return false;
        // The text is copied because nuevo is only a view. The result becomes leida with it, so a
        // later leer sees a readable state whatever a test had planted before.
        contenido = {sustituto::ResultadoDeLectura::leida, std::string(nuevo)};
        return true;
    }

  private:
    class CerrojoDelEstado : public sustituto::CerrojoDelEstado {
      public:
        // The flag follows this object's lifetime: set here, cleared in the destructor, with no
        // separate unlock call to forget.
        explicit CerrojoDelEstado(bool& bloqueado) : bloqueado_(bloqueado) { bloqueado_ = true; }
        ~CerrojoDelEstado() override { bloqueado_ = false; }

      private:
        // A reference to the store's own flag, so the lock must be destroyed before the store is.
        bool& bloqueado_;
    };
};

class Simulado : public ::testing::Test {
  protected:
    // Builds a new Simulacion for each line, so nothing passes from one order to the next except
    // through almacen_, much as with separate processes. The clock is taken at each call, so a
    // test that moves reloj_ between two orders makes time pass for the second.
    Respuesta orden(std::string_view linea) {
        sustituto::Simulacion simulacion(almacen_, reloj_, "ana");
        return sustituto::interpretar(linea, simulacion);
    }

    AlmacenEnMemoria almacen_;
    // A fixed moment in seconds, which makes deadlines exact: a delay of 90 is stored as
    // 1,700,000,090.
    long long reloj_ = 1'700'000'000;
};

struct Paso {
    std::string linea;
    int codigo;         // Windows' exit code
    // Looked for as a substring in output and error joined; an empty string is found in anything,
    // so such a step checks just the code and the stream.
    const char* aviso;  // a piece of what it prints
};

struct Historia {
    const char* nombre;
    // Run in order on one store, so each step depends on what the earlier ones scheduled or
    // cancelled. Each history starts from an empty state, since GoogleTest builds a new fixture
    // for it.
    std::vector<Paso> pasos;
};

class Historias : public Simulado, public ::testing::WithParamInterface<Historia> {};

TEST_P(Historias, CadaOrdenDaSuCodigoYSuAviso) {
    // The checks are EXPECT, so a failing step does not stop the history. Later failures may then
    // be mere consequences of the first one.
    for (const Paso& p : GetParam().pasos) {
        Respuesta r = orden(p.linea);
        std::string texto = r.salida + r.error;
        EXPECT_EQ(r.codigo, p.codigo) << p.linea << "\n" << texto;
        EXPECT_NE(texto.find(p.aviso), std::string::npos)
            << p.linea << "\nexpected: " << p.aviso << "\ngot: " << texto;
        // Windows' tools answer on standard error exactly when they fail.
        EXPECT_EQ(r.error.empty(), r.codigo == 0) << p.linea;
    }
}

// The program's own lines, from its families' tables (comandos_test holds them byte for byte),
// as the stand-in receives them: in UTF-8.
const comandos::Dialecto& xp = familia_xp().comandos;
const comandos::Dialecto& vista = familia_vista().comandos;
// The tables' lines come out in code page 850, while interpretar is given UTF-8 here; without the
// conversion the accented letters of a message would not match the expected notices.
std::string local(std::string_view fila, int t = 0) {
    return texto::a_utf8(comandos::local(fila, t));
}
std::string remota(std::string_view fila, std::string_view host, int t = 0) {
    // value() throws if no line can be built for the host, so a bad host in the table below breaks
    // loudly instead of testing an empty line.
    return texto::a_utf8(comandos::remota(fila, host, t).value());
}

// The number in brackets at the end of each of these notices is the exit code expected beside it.
const char* const anular_sin_nada =
    "No se puede anular el apagado del sistema porque no había ningún apagado en curso.(1116)";
const char* const ya_hay = "Ya se ha programado un apagado del sistema.(1190)";
const char* const incorrecto = "El parámetro no es correcto.(87)";

INSTANTIATE_TEST_SUITE_P(
    Simulacion, Historias,
    ::testing::Values(
        Historia{"xp_programa_y_anula",
                 {{local(xp.programada_local, 90), 0,
                   "Simulación: el equipo se apagará en 90 segundos.\nMensaje: Para anularme "
                   "ejecuta durmar 8.0 y selecciona anular apagado\n"},
                  {"shutdown -s -f -t 15 -c \"otra\"", 1190, ya_hay},
                  {local(xp.anular_local), 0, "Simulación: se anuló el apagado programado."},
                  {local(xp.anular_local), 1116, anular_sin_nada}}},
        Historia{"vista_programa_y_anula",
                 {{local(vista.programada_local, 90), 0,
                   "se apagará en 90 segundos.\nMensaje: Para anular ejecuta durmar"},
                  {"shutdown /s /f /t 15 /c \"otra\"", 1190, ya_hay},
                  {local(vista.anular_local), 0, "se anuló el apagado programado."},
                  {local(vista.anular_local), 1116, anular_sin_nada}}},
        Historia{"opciones_en_cualquier_caja",
                 {{"SHUTDOWN /S /T 60", 0, "se apagará en 60 segundos."},
                  {"Shutdown.exe -A", 0, "se anuló"}}},
        Historia{"anular_sin_nada", {{"shutdown -a", 1116, anular_sin_nada}}},
        Historia{"parametros_incorrectos_no_programan_nada",
                 {{"shutdown -s -x", 87, "Opción no válida: -x"},
                  {"shutdown /s /t", 87, incorrecto},
                  {"shutdown /s /t 12a", 87, incorrecto},
                  {"shutdown /s /t -5", 87, incorrecto},
                  {"shutdown /s /t 315360001", 87, incorrecto},
                  {"shutdown -s -a", 87, incorrecto},
                  {"shutdown -f -t 10", 87, incorrecto},
                  {"shutdown -a -t 10", 87, incorrecto},
                  {"shutdown /l /m equipo", 87, incorrecto},
                  {"shutdown -s -m equipo", 87, "Equipo no válido: equipo"},
                  {"shutdown -s -m", 87, incorrecto},
                  {"shutdown -s -c hola mundo", 87, "Opción no válida: mundo"},
                  {"shutdown /a", 1116, anular_sin_nada},
                  {"shutdown /s /t 315360000", 0, "en 315360000 segundos"}}},
        Historia{"remoto_aparte_del_local",
                 {{remota(xp.final_remota, "192.168.1.20"), 0,
                   "Simulación: el equipo 192.168.1.20 se apagará en 15 segundos.\nMensaje: "
                   "Apagado automático remoto quedan 15 seg"},
                  {"shutdown -a", 1116, anular_sin_nada},
                  {"shutdown /s /t 60", 0, "el equipo se apagará"},
                  {"shutdown -s -t 30 -m \\\\192.168.1.20", 1190, ya_hay},
                  {remota(xp.anular_remota, "192.168.1.20"), 0,
                   "se anuló el apagado programado de 192.168.1.20."},
                  {remota(vista.anular_remota, "192.168.1.20"), 1116, anular_sin_nada},
                  {"shutdown /a", 0, "se anuló el apagado programado."}}},
        Historia{"vista_remoto_con_o_sin_barras",
                 {{remota(vista.programada_remota, "PC-Sala", 90), 0,
                   "el equipo PC-Sala se apagará en 90 segundos."},
                  {"shutdown /a /m \\\\pc-sala", 0, "de pc-sala."}}},
        Historia{"cerrar_sesion_no_toca_lo_pendiente",
                 {{local(xp.cerrar_sesion), 0, "Simulación: se cerraría la sesión de ana.\n"},
                  {local(vista.cerrar_sesion), 0, "Simulación: se cerraría la sesión de ana.\n"},
                  {"shutdown /a", 1116, anular_sin_nada},
                  {"shutdown /s /t 60", 0, ""},
                  {local(xp.cerrar_sesion), 0, "se cerraría la sesión"},
                  {local(vista.cerrar_sesion), 0, "se cerraría la sesión"},
                  {"shutdown /a", 0, "se anuló"}}},
        Historia{"orden_desconocida",
                 {{"dir c:", 9009,
                   "'dir' no se reconoce como un comando interno o externo,\nprograma o archivo "
                   "por lotes ejecutable.\n"},
                  {"\"mi programa\" -s", 9009, "'mi programa' no se reconoce"}}}),
    prueba::por_nombre);

TEST_F(Simulado, UnPlazoVencidoEsUnApagadoQueYaOcurrio) {
    ASSERT_EQ(orden("shutdown -s -t 1").codigo, 0);
    // The deadline was reloj_ + 1, so the clock now equals it, and that already counts as passed:
    // there is nothing left to abort, and the next schedule is not blocked by it.
    reloj_ += 1;
    EXPECT_EQ(orden("shutdown -a").codigo, 1116);
    EXPECT_EQ(orden("shutdown /s /t 60").codigo, 0);
    // The other side of the limit: 59 seconds into a delay of 60 the deadline is still one second
    // ahead, so a second schedule is refused.
    reloj_ += 59;
    EXPECT_EQ(orden("shutdown /s /t 60").codigo, 1190);
}

TEST_F(Simulado, ElEstadoGuardaPlazoHostYComentario) {
    ASSERT_EQ(orden("shutdown /r /t 90 /m PC-1 /c \"a\tb\"").codigo, 0);
    // Parses what the store holds with the same clock, so the entry is still pending. The deadline
    // is stored as an absolute time, not as the delay, and the host keeps the case it was typed
    // in.
    auto pendientes = sustituto::Estado::leer(almacen_.contenido.texto, reloj_).pendientes();
    ASSERT_EQ(pendientes.size(), 1u);
    EXPECT_EQ(pendientes[0].accion, sustituto::Accion::reiniciar);
    EXPECT_EQ(pendientes[0].plazo, reloj_ + 90);
    EXPECT_EQ(pendientes[0].host, "PC-1");
    EXPECT_EQ(pendientes[0].comentario, "a\tb");
}

// One shutdown a line, its fields between tabs: a tab, a line break, a CR or a backslash of a
// host or a comment is written escaped, and read back as it was.
TEST(EstadoDelSustituto, LosEscapesGuardanCadaCaracterDeUnaLinea) {
    sustituto::Estado e;
    e.agregar({sustituto::Accion::apagar, 2'000'000'000, "pc\\1", "a\tb\nc\rd\\"});
    const std::string texto = e.texto();
    // In the file itself each special character is a backslash and one more character, so the only
    // real tabs are the three between fields and the only real line break is the one ending the
    // entry.
    EXPECT_EQ(texto, "apagar\t2000000000\tpc\\\\1\ta\\tb\\nc\\rd\\\\\n");
    // The moment given is earlier than the deadline of 2,000,000,000; at or after it the entry
    // would have expired and pendientes would be empty.
    auto pendientes = sustituto::Estado::leer(texto, 1'900'000'000).pendientes();
    ASSERT_EQ(pendientes.size(), 1u);
    EXPECT_EQ(pendientes[0].host, "pc\\1");
    EXPECT_EQ(pendientes[0].comentario, "a\tb\nc\rd\\");
}

// A file edited by hand: an escape this version does not write stands for its letter, and a
// backslash that ends a field for itself.
TEST(EstadoDelSustituto, UnEscapeDesconocidoEsSuLetraYUnoFinalEsLaBarra) {
    // The host field is pc and a backslash, followed by a real tab. That tab must still separate
    // the fields and not be taken as the second half of an escape, or the comment would be
    // swallowed by the host.
    auto pendientes =
        sustituto::Estado::leer("reiniciar\t2000000000\tpc\\\tsin \\q\\\n", 1'900'000'000)
            .pendientes();
    ASSERT_EQ(pendientes.size(), 1u);
    EXPECT_EQ(pendientes[0].accion, sustituto::Accion::reiniciar);
    EXPECT_EQ(pendientes[0].host, "pc\\");
    EXPECT_EQ(pendientes[0].comentario, "sin q\\");
}

TEST_F(Simulado, SiNoSePuedeGuardarNadaSeDaPorHecho) {
    almacen_.se_puede_escribir = false;
    EXPECT_EQ(orden("shutdown -s -t 60").error,
              "Simulación: no se pudo guardar el apagado programado.\n");
    // The schedule above was not saved, so a pending shutdown is planted by hand, with an empty
    // host for the local machine. Without it the abort would answer 1116 and never reach the write
    // that has to fail.
    almacen_.contenido.texto = "apagar\t" + std::to_string(reloj_ + 60) + "\t\t\n";
    Respuesta r = orden("shutdown -a");
    EXPECT_EQ(r.codigo, sustituto::fallo_propio);
    EXPECT_EQ(r.error, "Simulación: no se pudo anular el apagado programado.\n");
}

TEST_F(Simulado, LaAyudaMuestraAmbosDialectos) {
    // The bare command and /? both succeed with the same help, on standard output, and neither one
    // schedules anything.
    for (const char* linea : {"shutdown", "shutdown /?"}) {
        Respuesta r = orden(linea);
        EXPECT_EQ(r.codigo, 0);
        EXPECT_TRUE(r.salida.starts_with(sustituto::uso_de_shutdown)) << r.salida;
        EXPECT_NE(r.salida.find("ninguna orden apaga"), std::string::npos);
    }
}

TEST_F(Simulado, CadaCambioLeeYReemplazaBajoElCerrojo) {
    ASSERT_EQ(orden("shutdown -s -t 60").codigo, 0);
    ASSERT_EQ(orden("shutdown -a").codigo, 0);
    ASSERT_EQ(orden("shutdown -a").codigo, 1116);
    // Five events for three orders: the last abort finds nothing pending, so it reads and does not
    // write. The asterisks show that the lock was already held at the read; taken only for the
    // write, it would let another process change the state in between.
    EXPECT_EQ(almacen_.sucesos,
              (std::vector<std::string>{"leer*", "reemplazar*", "leer*", "reemplazar*", "leer*"}));
    EXPECT_FALSE(almacen_.bloqueado);
}

TEST_F(Simulado, SinCerrojoNoSeTocaNada) {
    almacen_.se_puede_bloquear = false;
    // Both reasons for having no lock give the same code and differ in the notice. The ten seconds
    // are just part of the text here, as this store refuses at once; sustituto_test covers a real
    // wait.
    for (bool ocupado : {false, true}) {
        almacen_.ocupado = ocupado;
        for (const char* linea : {"shutdown -s -t 60", "shutdown -a"}) {
            Respuesta r = orden(linea);
            EXPECT_EQ(r.codigo, sustituto::fallo_propio);
            EXPECT_EQ(r.error,
                      ocupado ? "Simulación: otro proceso tiene bloqueado el estado de los "
                                "apagados programados desde hace 10 s; no se ha cambiado nada.\n"
                              : "Simulación: no se pudo bloquear el estado de los apagados "
                                "programados.\n");
        }
    }
    // Not even a read is made without the lock, so no decision can rest on a state that someone
    // else is changing.
    EXPECT_TRUE(almacen_.sucesos.empty());
}

// A result that reading may give, with the code and the whole error text that every order touching
// the state must then answer.
struct Ilegible {
    const char* nombre;
    sustituto::ResultadoDeLectura lectura;
    int codigo;
    const char* error;
};

class EstadoIlegible : public Simulado, public ::testing::WithParamInterface<Ilegible> {};

// Neither "nothing pending" nor a schedule written over what could not be read.
TEST_P(EstadoIlegible, NiSeAnulaNiSeProgramaAciegas) {
    // The text is empty, as it would be with nothing pending, so the orders have to look at the
    // reading result to tell the two apart.
    almacen_.contenido = {GetParam().lectura, ""};
    for (const char* linea : {"shutdown -s -t 60", "shutdown /a", "shutdown /a /m pc"}) {
        Respuesta r = orden(linea);
        EXPECT_EQ(r.codigo, GetParam().codigo) << linea;
        EXPECT_EQ(r.error, GetParam().error) << linea;
        EXPECT_EQ(r.salida, "") << linea;
    }
    // One read for each order and no replacement: the unreadable state is left alone, by the
    // schedule as well as by the aborts.
    EXPECT_EQ(almacen_.sucesos, (std::vector<std::string>{"leer*", "leer*", "leer*"}));
}

INSTANTIATE_TEST_SUITE_P(
    Simulacion, EstadoIlegible,
    ::testing::Values(
        Ilegible{"acceso_denegado", sustituto::ResultadoDeLectura::ilegible, 5,
                 "Simulación: no se pudo leer el estado de los apagados programados.\nAcceso "
                 "denegado.(5)\n"},
        Ilegible{"sin_descriptores", sustituto::ResultadoDeLectura::sin_recursos,
                 sustituto::fallo_propio,
                 "Simulación: no quedan descriptores de archivo libres para leer el estado de los "
                 "apagados programados.\n"},
        Ilegible{"danado", sustituto::ResultadoDeLectura::danada, sustituto::fallo_propio,
                 "Simulación: el estado de los apagados programados está dañado (ocupa más de 1 "
                 "MiB); no se ha tocado.\n"}),
    prueba::por_nombre);

TEST_F(Simulado, LoQueNoSeEntiendeSeQuedaComoEstaba) {
    // Five lines, of which only pc-1's is a valid entry. The others are an unknown first word, a
    // blank line, a deadline of twenty digits that does not fit in 64 bits, and a deadline that is
    // not a number, ended by CR and LF.
    const std::string ajeno =
        "futuro\tapagar\t1\n"
        "\n"
        "apagar\t99999999999999999999\t\t\n"
        "apagar\t" +
        std::to_string(reloj_ + 600) +
        "\tpc-1\t\n"
        "reiniciar\tx\t\t\r\n";
    almacen_.contenido = {sustituto::ResultadoDeLectura::leida, ajeno};
    ASSERT_EQ(orden("shutdown -s -t 60").codigo, 0);
    // The new entry goes after the existing text, which stays the same byte for byte.
    EXPECT_EQ(almacen_.contenido.texto,
              ajeno + "apagar\t" + std::to_string(reloj_ + 60) + "\t\t\n");
    ASSERT_EQ(orden("shutdown -a -m \\\\PC-1").codigo, 0);
    ASSERT_EQ(orden("shutdown -a").codigo, 0);
    // The two aborts took out exactly the entries of pc-1 and of the local machine. Rewriting the
    // file from the parsed entries alone would have lost the rest, including the blank line and
    // the CR.
    EXPECT_EQ(almacen_.contenido.texto,
              "futuro\tapagar\t1\n\napagar\t99999999999999999999\t\t\nreiniciar\tx\t\t\r\n");
}

}  // namespace
