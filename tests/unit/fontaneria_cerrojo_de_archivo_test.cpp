// The one bounded file lock of the stand-in and durmar-logind: how long it waits for another
// holder, that it is let go with its owner, and what in the lock file's place it refuses at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "carpeta_temporal.hpp"
#include "casos.hpp"
#include "fontaneria/cerrojo_de_archivo.hpp"

namespace {

using descriptores::Descriptor;
using fontaneria::CerrojoDeArchivo;
using fontaneria::DuenoDelCerrojo;
using fontaneria::TomaDelCerrojo;
using Reloj = std::chrono::steady_clock;

// Every call to abrir opens the path afresh, so each Descriptor has its own open file description.
// flock ties a lock to that description and not to the process, which is how one test process can
// play several holders that shut each other out.
class Cerrojo : public ::testing::Test {
  protected:
    Descriptor abrir() const { return Descriptor(::open(ruta_.c_str(), O_RDWR | O_CREAT, 0644)); }

    const prueba::CarpetaTemporal carpeta_{"durmar-cerrojo"};
    // Built from carpeta_, so it must stay declared after it: members are initialised in
    // declaration order.
    const std::string ruta_ = (carpeta_ / "cerrojo").string();
};

TEST_F(Cerrojo, OtroQueLoTieneSeEsperaSoloLoDichoYAlAcabarSeSuelta) {
    // Kept on the heap so that the test can end this holder's life halfway through, while yo lives
    // on.
    auto otro = std::make_unique<CerrojoDeArchivo>();
    ASSERT_EQ(otro->tomar(abrir(), DuenoDelCerrojo::cualquiera, std::chrono::seconds(0)),
              TomaDelCerrojo::tomado);

    CerrojoDeArchivo yo;
    auto desde = Reloj::now();
    EXPECT_EQ(yo.tomar(abrir(), DuenoDelCerrojo::cualquiera, std::chrono::milliseconds(200)),
              TomaDelCerrojo::ocupado);
    auto esperado = Reloj::now() - desde;
    // The clock starts before the call, so giving up early would show here. The upper bound is
    // loose, to leave room for a slow machine.
    EXPECT_GE(esperado, std::chrono::milliseconds(200));
    EXPECT_LT(esperado, std::chrono::seconds(3));

    // Destroying the holder is the only release. The same yo that just got ocupado then tries
    // again, and must succeed well inside its five seconds.
    otro.reset();
    desde = Reloj::now();
    EXPECT_EQ(yo.tomar(abrir(), DuenoDelCerrojo::cualquiera, std::chrono::seconds(5)),
              TomaDelCerrojo::tomado);
    EXPECT_LT(Reloj::now() - desde, std::chrono::seconds(1));
    // Held, for a process with a description of its own.
    Descriptor tercero = abrir();
    // LOCK_NB makes flock fail at once instead of blocking the test for as long as yo holds the
    // lock.
    EXPECT_NE(::flock(tercero.get(), LOCK_EX | LOCK_NB), 0);
}

// What stands at the lock file's name, and whose lock it may be.
struct Ajeno {
    const char* nombre;
    std::function<Descriptor(const std::string& ruta)> poner;
    // This decides the result for another user's file: the one made by de_nobody is ajeno under
    // root_o_este_usuario but tomado under cualquiera.
    DuenoDelCerrojo dueno;
    TomaDelCerrojo esperada;
    bool solo_root;
};

Descriptor de_nobody(const std::string& ruta) {
    Descriptor fd(::open(ruta.c_str(), O_RDWR | O_CREAT, 0666));
    // Changing the owner needs privilege. On failure the empty Descriptor makes the test stop at
    // its valido() check.
    if (::fchown(fd.get(), 65534, 65534) != 0) return Descriptor();
    return fd;
}

class CerrojoAjeno : public Cerrojo, public ::testing::WithParamInterface<Ajeno> {};

// Never waited on, though each is held or cannot be.
TEST_P(CerrojoAjeno, SeRechazaOSeTomaSinEsperar) {
    const Ajeno& caso = GetParam();
    if (caso.solo_root && ::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
    Descriptor fd = caso.poner(ruta_);
    ASSERT_TRUE(fd.valido()) << std::strerror(errno);
    CerrojoDeArchivo cerrojo;
    auto desde = Reloj::now();
    // The five seconds allowed are far more than the one second accepted below, so a refusal that
    // came only after waiting would fail the test.
    EXPECT_EQ(cerrojo.tomar(std::move(fd), caso.dueno, std::chrono::seconds(5)), caso.esperada);
    EXPECT_LT(Reloj::now() - desde, std::chrono::seconds(1));
}

INSTANTIATE_TEST_SUITE_P(
    Cerrojo, CerrojoAjeno,
    ::testing::Values(Ajeno{"una_carpeta",
                            [](const std::string& ruta) {
                                ::mkdir(ruta.c_str(), 0755);
                                // A directory can't be opened for writing, hence O_RDONLY here.
                                return Descriptor(::open(ruta.c_str(), O_RDONLY | O_DIRECTORY));
                            },
                            DuenoDelCerrojo::cualquiera, TomaDelCerrojo::ajeno, false},
                      Ajeno{"una_fifo",
                            [](const std::string& ruta) {
                                ::mkfifo(ruta.c_str(), 0666);
                                // Without O_NONBLOCK, opening a FIFO for reading blocks until a
                                // writer appears, and none does.
                                return Descriptor(::open(ruta.c_str(), O_RDONLY | O_NONBLOCK));
                            },
                            DuenoDelCerrojo::cualquiera, TomaDelCerrojo::ajeno, false},
                      Ajeno{"de_otro_usuario_donde_escriben_todos", de_nobody,
                            DuenoDelCerrojo::root_o_este_usuario, TomaDelCerrojo::ajeno, true},
                      Ajeno{"de_otro_usuario_en_una_carpeta_propia", de_nobody,
                            DuenoDelCerrojo::cualquiera, TomaDelCerrojo::tomado, true}),
    prueba::por_nombre);

}  // namespace
