// The scripted console: keys and typed lines played into a flow on a virtual clock, command
// lines recorded with chosen exit statuses, a temporary drive C:, an observable process end,
// and whole-screen comparisons with a readable cell diff.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "carpeta_temporal.hpp"
#include "consola/consola.hpp"
#include "pantalla/colores.hpp"
#include "pantalla/teclas.hpp"
#include "unidad_c/linux/unidad_c.hpp"

namespace prueba {

// How the process ended inside a test.
struct FinProceso {
    int estado;
    bool interrumpido;
};

// The script asked for a key it did not have: the flow waits where the test expected it not to.
struct SinTeclas {};

struct OrdenEjecutada {
    std::string linea;  // CP850, as the program handed it over
    long instante = 0;  // virtual milliseconds
};

struct Cuadro {
    pantalla::Pantalla pantalla;
    long instante = 0;
};

class ConsolaPrueba : public consola::Plataforma {
  public:
    ConsolaPrueba();
    ~ConsolaPrueba() override;
    ConsolaPrueba(const ConsolaPrueba&) = delete;
    ConsolaPrueba& operator=(const ConsolaPrueba&) = delete;

    // --- the script ---
    // Key bytes (DOS codes) available from virtual time `en` on (default: already typed).
    void teclas(std::string_view bytes, long en = 0);
    void tecla(int codigo, long en = 0);
    void extendida(int scan, long en = 0);  // 0, then the scan code
    void enter(long en = 0) { tecla(pantalla::teclas::enter, en); }
    void flecha_arriba(long en = 0) { extendida(pantalla::scan::arriba, en); }
    void flecha_abajo(long en = 0) { extendida(pantalla::scan::abajo, en); }
    // Typed text followed by Enter; the text is UTF-8 here and reaches the program as CP850.
    void linea(std::string_view utf8, long en = 0);
    // Exit status (and output, CP850) of the next command lines, in order; afterwards 0.
    void responder(int estado, std::string salida = "");
    void responder(consola::Ejecucion respuesta) { respuestas_.push_back(std::move(respuesta)); }
    // The interpreter rehearses: each line asked for a rehearsal gets the next of these (status
    // and output, CP850), and once they run out, a rehearsal that succeeds in silence. Without
    // it, the interpreter is one that cannot be asked.
    void ensaya(std::vector<consola::Ejecucion> respuestas = {}) {
        ensaya_ = true;
        ensayos_.assign(respuestas.begin(), respuestas.end());
    }
    void fijar_semilla(unsigned s) { semilla_ = s; }

    // --- the drive C: ---
    const std::filesystem::path& unidad() const { return unidad_.raiz(); }
    std::filesystem::path ruta(std::string_view dos) const;  // host path of a DOS path
    void escribir(std::string_view dos, std::string_view bytes);
    std::optional<std::string> contenido(std::string_view dos) const;

    // --- what happened ---
    long reloj() const { return reloj_; }
    const std::vector<OrdenEjecutada>& ordenes() const { return ordenes_; }
    // The lines offered for a rehearsal, whether or not the interpreter rehearses.
    const std::vector<OrdenEjecutada>& ensayadas() const { return ensayadas_; }
    const std::vector<int>& esperas() const { return esperas_; }  // every delay asked for, in ms
    long total_esperado() const;
    const std::vector<Cuadro>& cuadros() const { return cuadros_; }  // the screen at each flush
    std::size_t teclas_pendientes() const { return cola_.size(); }
    const pantalla::Pantalla& pantalla() const { return consola::pantalla(); }

    // Runs a flow to its end: the process end it reached, or nothing if it returned.
    std::optional<FinProceso> correr(const std::function<void()>& flujo);

    // --- the platform ---
    void volcar(const pantalla::Pantalla& pantalla) override;
    int leer_tecla() override;
    Reloj::time_point ahora() override;
    bool aguardar_hasta(Reloj::time_point fin) override;
    bool ctrl_c_en_cola() const override;
    consola::Ejecucion ejecutar(std::string_view linea) override;
    std::optional<consola::Ejecucion> ensayar(std::string_view linea) override;
    std::optional<std::string> leer_archivo(std::string_view ruta, unidad_c::Modo modo,
                                            std::size_t maximo) override;
    bool crear_archivo(std::string_view ruta) override;
    bool reemplazar_archivo(std::string_view ruta, std::string_view contenido) override;
    unsigned semilla() override { return semilla_; }
    int estado_de(int codigo_windows) const override { return codigo_windows & 0xFF; }
    [[noreturn]] void terminar(int estado) override;
    [[noreturn]] void interrumpir() override;

  private:
    struct Tecla {
        int codigo;
        long instante;
    };
    std::deque<Tecla> cola_;
    std::deque<consola::Ejecucion> respuestas_;
    std::vector<OrdenEjecutada> ordenes_;
    bool ensaya_ = false;
    std::deque<consola::Ejecucion> ensayos_;
    std::vector<OrdenEjecutada> ensayadas_;
    std::vector<int> esperas_;
    std::vector<Cuadro> cuadros_;
    long reloj_ = 0;
    unsigned semilla_ = 12345;
    CarpetaTemporal carpeta_{"durmar-prueba"};
    unidad_c::UnidadC unidad_{carpeta_.ruta()};
};

// --- whole-screen pictures ---
//
// A picture is text: "glifos:" and 25 rows of 80 glyphs, each row closed by '|'; "colores:" and
// 25 rows of 80 keys; "leyenda:" and one line per key: "<key> <text> <background>", where a
// colour is a number or '-' for the terminal's own. The key '.' marks a cell never written.
std::string imagen(const pantalla::Pantalla& pantalla);
// Compares the screen with the picture file tests/golden/<nombre>.txt. When the file is missing
// or differs, the screen is written as <nombre>.actual.txt under the build directory (the
// failure names the path), for review, and the comparison fails; with
// DURMAR_ACEPTAR_PANTALLAS=1 in the environment the picture file is rewritten from the screen
// instead, and the comparison holds. Nothing else ever writes a picture file.
::testing::AssertionResult igual_a_imagen(const pantalla::Pantalla& pantalla,
                                          std::string_view nombre);
// The same against the pictures in `carpeta`.
::testing::AssertionResult igual_a_imagen(const pantalla::Pantalla& pantalla,
                                          std::string_view nombre,
                                          const std::filesystem::path& carpeta);
// The glyphs of one row between two columns (inclusive), as UTF-8.
std::string texto(const pantalla::Pantalla& pantalla, int fila, int desde = 1, int hasta = 80);
// Asserts text and colours of a run of cells.
::testing::AssertionResult hay(const pantalla::Pantalla& pantalla, int x, int y,
                               std::string_view utf8, int color_texto, int color_fondo);

}  // namespace prueba
