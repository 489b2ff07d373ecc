// The Windows way's own rules, apart from any server: the equipos file, the credentials file's
// checks, net's arguments and what net's answers mean as Windows' codes. The answers are net's
// words as Samba 4.17's client was measured to print them.
#include "logind/remoto_windows.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "carpeta_temporal.hpp"
#include "casos.hpp"
#include "logind/archivo_propio.hpp"
#include "logind/equipos.hpp"

namespace {

using logind::Equipo;
using logind::Forma;
using logind::Paso;

TEST(Equipos, LeeFormasCredencialesYComentarios) {
    auto l = logind::analizar_equipos(
        "# casa\n\n  PC-Ana\twindows ~/cred/ana  # la de Ana\n"
        "192.168.1.7 windows /etc/durmar/cred\nservidor linux\n"
        "portatil windows\n",
        "equipos", "/home/ana");
    ASSERT_EQ(l.error, "");
    ASSERT_EQ(l.equipos.size(), 4u);
    EXPECT_EQ(l.equipos[0].nombre, "PC-Ana");
    EXPECT_EQ(l.equipos[0].forma, Forma::windows);
    EXPECT_EQ(l.equipos[0].credenciales, "/home/ana/cred/ana");
    EXPECT_EQ(l.equipos[1].credenciales, "/etc/durmar/cred");
    EXPECT_EQ(l.equipos[2].forma, Forma::gnu_linux);
    EXPECT_EQ(l.equipos[3].credenciales, "");
    // Windows ignores the case of a name; an address is a name like any other.
    EXPECT_EQ(logind::buscar_equipo(l, "pc-ana"), &l.equipos[0]);
    EXPECT_EQ(logind::buscar_equipo(l, "192.168.1.7"), &l.equipos[1]);
    EXPECT_EQ(logind::buscar_equipo(l, "pc-an"), nullptr);
}

struct LineaMala {
    const char* nombre;
    const char* texto;
    const char* motivo;
};

class EquiposMalos : public testing::TestWithParam<LineaMala> {};

// A line that cannot be read refuses the whole run, with the file's name and the line's number.
TEST_P(EquiposMalos, RechazanTodoNombrandoArchivoYLinea) {
    auto l = logind::analizar_equipos(std::string("bien windows\n# nota\n") + GetParam().texto,
                                      "/h/.config/durmar/equipos", "/h");
    EXPECT_TRUE(l.equipos.empty());
    EXPECT_NE(l.error.find("/h/.config/durmar/equipos, línea 3: "), std::string::npos) << l.error;
    EXPECT_NE(l.error.find(GetParam().motivo), std::string::npos) << l.error;
}

// The form is matched with its case, unlike a computer's name: windows is known and Windows is
// not. In ruta_relativa, cred starts with neither / nor ~/, the two beginnings used in the good
// list above.
INSTANTIATE_TEST_SUITE_P(
    Equipos, EquiposMalos,
    testing::Values(LineaMala{"forma_desconocida", "pc mac\n", "forma desconocida «mac»"},
                    LineaMala{"forma_en_mayusculas", "pc Windows\n", "forma desconocida"},
                    LineaMala{"sin_forma", "pc\n", "falta la forma"},
                    LineaMala{"credenciales_en_linux", "pc linux /c\n", "un equipo linux no"},
                    LineaMala{"demasiados_campos", "pc windows /c otro\n", "sobran campos"},
                    LineaMala{"ruta_relativa", "pc windows cred\n", "absoluta"}),
    prueba::por_nombre);

class Temporal : public testing::Test {
  protected:
    prueba::CarpetaTemporal temporal{"equipos"};
    // Declared after temporal because members are initialised in order of declaration and this one
    // is taken from it.
    const std::filesystem::path& carpeta = temporal.ruta();

    std::string escribir(const std::string& nombre, const std::string& texto, mode_t modo) {
        auto ruta = carpeta / nombre;
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // the file closed before its mode changes. chmod then sets the exact bits, whatever the
        // umask took away at creation.
        std::ofstream(ruta) << texto;
        ::chmod(ruta.c_str(), modo);
        return ruta.string();
    }
};

using Credenciales = Temporal;

// As ssh does with a private key: the file must be the user's alone.
TEST_F(Credenciales, SoloUnArchivoPropioQueNadieMasLee) {
    const unsigned yo = ::geteuid();
    struct Fila {
        mode_t modo;
        unsigned duenio;
        const char* esperado;
    };
    for (Fila f : {Fila{0600, yo, ""}, Fila{0400, yo, ""}, Fila{0640, yo, "chmod 600"},
                   Fila{0604, yo, "(0604)"}, Fila{0600, yo + 1, "no suyo"}}) {
        std::string ruta = escribir("cred", "username = ana\npassword = x\n", f.modo);
        int fd = ::open(ruta.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::string porque = logind::revisar_credenciales(fd, ruta, f.duenio);
        ::close(fd);
        if (*f.esperado == '\0')
            EXPECT_EQ(porque, "") << std::oct << f.modo;
        else
            EXPECT_NE(porque.find(f.esperado), std::string::npos) << porque;
    }
    std::string equipos = escribir("equipos", "pc windows\n", 0644);
    int fd = ::open(equipos.c_str(), O_RDONLY);
    EXPECT_EQ(logind::revisar_archivo_propio(fd, equipos, yo, logind::Permisos::nadie_mas_escribe),
              "");
    EXPECT_NE(
        logind::revisar_archivo_propio(fd, equipos, yo + 1, logind::Permisos::nadie_mas_escribe)
            .find("no suyo"),
        std::string::npos);
    ::close(fd);
    int carpeta_fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_NE(logind::revisar_credenciales(carpeta_fd, carpeta.string(), yo)
                  .find("no es un archivo normal"),
              std::string::npos);
    ::close(carpeta_fd);
}

using LecturaDeEquipos = Temporal;

// XDG_CONFIG_HOME when absolute, else the home folder's .config; no file is an empty list.
TEST_F(LecturaDeEquipos, DesdeXdgConfigHomeOLaCarpetaPersonal) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::string antes_xdg = xdg ? xdg : "", antes_home = home ? home : "";
    std::filesystem::create_directories(carpeta / "xdg" / "durmar");
    escribir("xdg/durmar/equipos", "pc windows\n", 0600);
    ::setenv("XDG_CONFIG_HOME", (carpeta / "xdg").c_str(), 1);
    auto l = logind::leer_equipos();
    EXPECT_EQ(l.equipos.size(), 1u);
    ::setenv("XDG_CONFIG_HOME", "xdg", 1);
    ::setenv("HOME", carpeta.c_str(), 1);
    EXPECT_EQ(logind::ruta_de_equipos(), (carpeta / ".config/durmar/equipos").string());
    l = logind::leer_equipos();
    EXPECT_TRUE(l.equipos.empty());
    EXPECT_EQ(l.error, "");
    std::filesystem::create_directories(carpeta / ".config/durmar/equipos");
    EXPECT_NE(logind::leer_equipos().error.find("no es un archivo normal"), std::string::npos);
    // Its lines say where the user's credentials go: a file others may change is not obeyed.
    std::filesystem::remove(carpeta / ".config/durmar/equipos");
    for (mode_t modo : {mode_t{0620}, mode_t{0602}}) {
        escribir(".config/durmar/equipos", "pc windows\n", modo);
        l = logind::leer_equipos();
        EXPECT_TRUE(l.equipos.empty());
        EXPECT_NE(l.error.find("dejan que otros lo cambien; quíteselos con «chmod go-w "),
                  std::string::npos)
            << l.error;
    }
    if (xdg)
        ::setenv("XDG_CONFIG_HOME", antes_xdg.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    if (home)
        ::setenv("HOME", antes_home.c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST(ArgumentosDeNet, CadaPasoConSuHostYSusCredenciales) {
    using V = std::vector<std::string>;
    Equipo con_archivo{"192.168.1.7", Forma::windows, "/c"};
    Equipo por_nombre{"PC-Ana", Forma::windows, ""};
    logind::ApagadoRemoto a{90, 0, "hola mundo", true, true};
    const std::string nivel = "--debuglevel=1 rpc_cli:10";
    EXPECT_EQ(logind::argumentos_de_net(Paso::programar, con_archivo, a),
              (V{"rpc", "shutdown", "--timeout=90", "--comment=hola mundo", "--force", "--reboot",
                 "--ipaddress=192.168.1.7", "--authentication-file=/dev/fd/3", nivel}));
    // net sends 20 s for a zero and its own English words for no message.
    EXPECT_EQ(logind::argumentos_de_net(Paso::programar, por_nombre, {0, 0, "", false, false}),
              (V{"rpc", "shutdown", "--timeout=1", "--comment=", "--server=PC-Ana", "--no-pass",
                 "--use-kerberos=required", nivel}));
    EXPECT_EQ(logind::argumentos_de_net(Paso::anular, Equipo{"fe80::1", Forma::windows, "/c"}, {}),
              (V{"rpc", "abortshutdown", "--ipaddress=fe80::1", "--authentication-file=/dev/fd/3",
                 nivel}));
    EXPECT_EQ(logind::argumentos_de_net(Paso::ensayar, por_nombre, a)[1], "info");
}

// How net's run ended: by its own exit within the bound unless the row says otherwise.
struct Final {
    bool a_tiempo = true;
    int senal = 0;
};

struct RespuestaDeNet {
    const char* nombre;
    Paso paso;
    int estado;
    const char* salida;
    int codigo;
    const char* dice;
    Final final{};
};

class Traducir : public testing::TestWithParam<RespuestaDeNet> {};

TEST_P(Traducir, DaElCodigoDeWindowsYNombraPasoYHost) {
    const auto& c = GetParam();
    logind::ProcesoAcabado e;
    e.a_tiempo = c.final.a_tiempo;
    e.senal = c.final.senal;
    e.estado = c.estado;
    e.salida = c.salida;
    auto r = logind::traducir(c.paso, Equipo{"pc7", Forma::windows, "/c"}, e);
    EXPECT_EQ(r.codigo, c.codigo);
    EXPECT_NE((r.codigo == 0 ? r.salida : r.error).find(c.dice), std::string::npos)
        << r.salida << r.error;
    if (c.codigo != 0) {
        EXPECT_NE(r.error.find("pc7"), std::string::npos) << r.error;
    }
}

// Measured from Samba 4.17's net against its smbd, except the rows marked as Windows' own: a
// Samba server answers a failed script only with WERR_ACCESS_DENIED, so those are the format
// the client prints (its schedule's "result was:" line, its abort's level-1 line, where an error
// without an NT status of its own is 0xc0000000 | the Windows code).
INSTANTIATE_TEST_SUITE_P(
    Net, Traducir,
    testing::Values(
        RespuestaDeNet{"hecho", Paso::programar, 0, "\nShutdown of remote machine succeeded\n", 0,
                       ""},
        RespuestaDeNet{"contrasenia_mala", Paso::programar, 255,
                       "Could not connect to server 127.0.0.5\nThe username or password was not "
                       "correct.\nConnection failed: NT_STATUS_LOGON_FAILURE\n",
                       5, "no aceptó el usuario o la contraseña (NT_STATUS_LOGON_FAILURE)"},
        RespuestaDeNet{"rehusado", Paso::programar, 255,
                       "rpc command function failed! (NT_STATUS_ACCESS_DENIED)\ninitshutdown pipe "
                       "didn't work, trying winreg pipe\n\nShutdown of remote machine failed\n\n"
                       "result was: WERR_ACCESS_DENIED\n",
                       5, "no deja programar el apagado (WERR_ACCESS_DENIED)"},
        RespuestaDeNet{"anular_rehusado", Paso::anular, 255,
                       "rpc command function failed! (NT_STATUS_ACCESS_DENIED)\ninitshutdown pipe "
                       "didn't work, trying winreg pipe\nrpc command function failed! "
                       "(NT_STATUS_ACCESS_DENIED)\n",
                       5, "anular el apagado"},
        RespuestaDeNet{"sin_vale_de_kerberos", Paso::programar, 255,
                       "Kerberos auth with 'ana@WORKGROUP' (WORKGROUP\\ana) to access 'pc7' not "
                       "possible\nCould not connect to server pc7\nConnection failed: "
                       "NT_STATUS_ACCESS_DENIED\n",
                       5, "kinit"},
        RespuestaDeNet{"kerberos_que_el_equipo_no_ofrece", Paso::anular, 255,
                       "gensec_spnego_client_negTokenInit_step: Could not find a suitable mechtype "
                       "in NEG_TOKEN_INIT\nCould not connect to server pc7\nConnection failed: "
                       "NT_STATUS_INVALID_PARAMETER\n",
                       5, "no acepta Kerberos al anular el apagado"},
        RespuestaDeNet{"nadie_escucha", Paso::programar, 255,
                       "Could not connect to server 127.0.0.9\nConnection failed: "
                       "NT_STATUS_CONNECTION_REFUSED\n",
                       53, "(NT_STATUS_CONNECTION_REFUSED) al programar"},
        RespuestaDeNet{"nombre_que_no_resuelve", Paso::anular, 255,
                       "Unable to find a suitable server for domain WORKGROUP\n", 53,
                       "Unable to find a suitable server"},
        RespuestaDeNet{"plazo_de_net", Paso::ensayar, 255,
                       "Could not connect to server pc7\nConnection failed: NT_STATUS_IO_TIMEOUT\n",
                       53, "al comprobar el acceso"},
        RespuestaDeNet{"windows_ya_programado", Paso::programar, 255,
                       "\nShutdown of remote machine failed\n\nresult was: "
                       "WERR_SHUTDOWN_IS_SCHEDULED\n",
                       1190, "(1190)"},
        RespuestaDeNet{"windows_apagandose", Paso::programar, 255,
                       "\nShutdown of remote machine failed\n\nresult was: "
                       "WERR_SHUTDOWN_IN_PROGRESS\n",
                       1115, "(1115)"},
        RespuestaDeNet{"windows_nada_que_anular", Paso::anular, 255,
                       "rpc command function failed! (NT code 0xc000045c)\n", 1116, "(1116)"},
        RespuestaDeNet{"windows_apagandose_al_anular", Paso::anular, 255,
                       "rpc command function failed! (NT_STATUS_SHUTDOWN_IN_PROGRESS)\n", 1115,
                       "(1115)"},
        RespuestaDeNet{"otro_error_con_las_palabras_de_net", Paso::programar, 255,
                       "\nShutdown of remote machine failed\n\nresult was: WERR_NOT_SUPPORTED\n", 1,
                       "Shutdown of remote machine failed / result was: WERR_NOT_SUPPORTED"}),
    prueba::por_nombre);

// What net prints (with rpc_cli at level 10) once the call's pipe is open, cut there by a relay
// after the request went by: it tries the winreg pipe on a new connection, which a real Windows
// that carried out the first answers with WERR_SHUTDOWN_IS_SCHEDULED (a cancel, with
// WERR_NO_SHUTDOWN_IN_PROGRESS).
constexpr const char* abierta =
    "rpc_api_pipe_got_pdu: got frag len of 68 at offset 0: NT_STATUS_OK\n"
    "cli_rpc_pipe_open_noauth: opened pipe lsarpc to machine 127.0.0.6 and bound anonymously.\n"
    "cli_rpc_pipe_open_noauth: opened pipe initshutdown to machine 127.0.0.6 and bound "
    "anonymously.\n";
constexpr const char* cortada =
    "rpc_api_pipe_got_pdu: got frag len of 68 at offset 0: NT_STATUS_OK\n"
    "cli_rpc_pipe_open_noauth: opened pipe initshutdown to machine 127.0.0.6 and bound "
    "anonymously.\n"
    "cli_api_pipe failed: NT_STATUS_CONNECTION_DISCONNECTED\n"
    "rpc command function failed! (NT_STATUS_CONNECTION_DISCONNECTED)\n"
    "initshutdown pipe failed, trying winreg pipe\n"
    "cli_rpc_pipe_open_noauth: opened pipe winreg to machine 127.0.0.6 and bound anonymously.\n";

INSTANTIATE_TEST_SUITE_P(
    TrasLaPeticion, Traducir,
    testing::Values(
        RespuestaDeNet{
            "cortada_dos_veces", Paso::programar, 255,
            "cli_rpc_pipe_open_noauth: opened pipe initshutdown to machine 127.0.0.6 and "
            "bound anonymously.\ncli_api_pipe failed: NT_STATUS_CONNECTION_DISCONNECTED\n"
            "rpc command function failed! (NT_STATUS_CONNECTION_DISCONNECTED)\n"
            "initshutdown pipe failed, trying winreg pipe\n"
            "cli_rpc_pipe_open_noauth: opened pipe winreg to machine 127.0.0.6 and bound "
            "anonymously.\ncli_api_pipe failed: NT_STATUS_CONNECTION_DISCONNECTED\n\n"
            "Shutdown of remote machine failed\nrpc command function failed! "
            "(NT_STATUS_CONNECTION_DISCONNECTED)\n",
            1, "No se sabe si quedó programado el apagado de pc7: la petición salió"},
        RespuestaDeNet{
            "cortada_y_la_segunda_ya_programado", Paso::programar, 255,
            "cli_rpc_pipe_open_noauth: opened pipe initshutdown to machine 127.0.0.6 and "
            "bound anonymously.\nrpc command function failed! "
            "(NT_STATUS_CONNECTION_DISCONNECTED)\ninitshutdown pipe failed, trying "
            "winreg pipe\n\nShutdown of remote machine failed\n\nresult was: "
            "WERR_SHUTDOWN_IS_SCHEDULED\n",
            1, "respondió que ya tiene un apagado pendiente (1190)"},
        RespuestaDeNet{
            "anular_cortada_y_la_segunda_nada_que_anular", Paso::anular, 255,
            "cli_rpc_pipe_open_noauth: opened pipe initshutdown to machine 127.0.0.6 and "
            "bound anonymously.\nrpc command function failed! "
            "(NT_STATUS_CONNECTION_DISCONNECTED)\ninitshutdown pipe failed, trying "
            "winreg pipe\nrpc command function failed! (NT code 0xc000045c)\n",
            0, "no queda nada por anular"},
        RespuestaDeNet{"anular_sin_respuesta_a_tiempo", Paso::anular, -1, abierta, 1,
                       "No se sabe si se anuló el apagado de pc7", Final{false, 0}},
        RespuestaDeNet{"sin_respuesta_a_tiempo", Paso::programar, -1, abierta, 1,
                       "shutdown -a -m \\\\pc7", Final{false, 0}},
        RespuestaDeNet{"sin_respuesta_antes_de_abrir_la_llamada", Paso::programar, -1,
                       "rpc_api_pipe_got_pdu: got frag len of 68 at offset 0: NT_STATUS_OK\n", 53,
                       "no respondió en 20 segundos", Final{false, 0}},
        RespuestaDeNet{"senal_tras_abrir_la_llamada", Paso::programar, -1, cortada, 1,
                       "recibió SIGTERM", Final{true, SIGTERM}},
        RespuestaDeNet{"senal_antes_de_abrir_la_llamada", Paso::anular, -1, "", 1,
                       "antes de que enviara nada", Final{true, SIGHUP}},
        // Connected, and refused before the call: nothing was sent.
        RespuestaDeNet{"se_conecto_y_la_contrasenia_es_mala", Paso::programar, 255,
                       "rpc_api_pipe: host 127.0.0.5\nCould not connect to server 127.0.0.5\n"
                       "Connection failed: NT_STATUS_LOGON_FAILURE\n",
                       5, "(NT_STATUS_LOGON_FAILURE)"}),
    prueba::por_nombre);

TEST(Mensaje, LoQueLaLlamadaNoPuedeLlevarSeRechaza) {
    EXPECT_EQ(logind::revisar_mensaje(""), "");
    EXPECT_EQ(logind::revisar_mensaje(std::string(512, 'a')), "");
    // UTF-16 units, as Windows counts them: "ñ" is one, an emoji two.
    std::string enies;
    for (int i = 0; i < 512; ++i) enies += "ñ";
    EXPECT_EQ(logind::revisar_mensaje(enies), "");
    EXPECT_NE(logind::revisar_mensaje(std::string(513, 'a')).find("513 caracteres"),
              std::string::npos);
    EXPECT_NE(logind::revisar_mensaje(std::string(511, 'a') + "\xF0\x9F\x98\x80").find("513"),
              std::string::npos);
    for (const char* malo : {"hola \xF1 adi\xF3s", "\xC3", "\xED\xA0\x80", "\xC0\xAF"})
        EXPECT_NE(logind::revisar_mensaje(malo).find("no son texto UTF-8"), std::string::npos)
            << malo;
    EXPECT_NE(logind::revisar_mensaje("hola \xF1").find("0xf1 tras 5 bytes"), std::string::npos);
}

// The whole run is bounded, output and exit alike, and judged by the program's own exit.
TEST(Ejecutar, ElPlazoCubreLaSalidaYElFinal) {
    using Reloj = std::chrono::steady_clock;
    auto inicio = Reloj::now();
    auto e = logind::ejecutar({"sh", "-c", "echo antes; exec >&- 2>&-; sleep 30"}, -1, 1'000'000);
    EXPECT_FALSE(e.a_tiempo);
    EXPECT_EQ(e.salida, "antes\n");
    EXPECT_LT(Reloj::now() - inicio, std::chrono::seconds(5));

    inicio = Reloj::now();
    e = logind::ejecutar({"sh", "-c", "sleep 30 & echo hecho; exit 0"}, -1, 10'000'000);
    EXPECT_TRUE(e.a_tiempo);
    EXPECT_EQ(e.estado, 0);
    EXPECT_EQ(e.salida, "hecho\n");
    EXPECT_LT(Reloj::now() - inicio, std::chrono::seconds(5));

    e = logind::ejecutar({"no-existe-este-programa"}, -1, 1'000'000);
    EXPECT_EQ(e.error_al_empezar, ENOENT);
    // A failed exec is told as such, not as the program's exit.
    e = logind::ejecutar({"sh", "-c", "", std::string(200'000, 'x')}, -1, 1'000'000);
    EXPECT_EQ(e.error_al_empezar, E2BIG);
    EXPECT_EQ(e.fallo, std::strerror(E2BIG));
}

// A core would hold what net read from the credentials descriptor: none, even where this
// process allows them.
TEST(Ejecutar, SinCoreYConElDescriptorHeredado) {
    rlimit antes{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &antes), 0);
    if (antes.rlim_max == 0) GTEST_SKIP() << "this process may not allow cores";
    const rlimit permitido{antes.rlim_max, antes.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &permitido), 0);
    int extremos[2];
    ASSERT_EQ(::pipe2(extremos, O_CLOEXEC), 0);
    ASSERT_EQ(::write(extremos[1], "secreto", 7), 7);
    ::close(extremos[1]);
    auto e =
        logind::ejecutar({"sh", "-c", "ulimit -c; ulimit -Hc; cat <&3"}, extremos[0], 5'000'000);
    ::close(extremos[0]);
    ::setrlimit(RLIMIT_CORE, &antes);
    EXPECT_EQ(e.estado, 0);
    EXPECT_EQ(e.salida, "0\n0\nsecreto");
}

}  // namespace
