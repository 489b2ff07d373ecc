// Plays one whole run of the program on a scripted console and writes every picture it flushes
// to a file, so that another terminal writer can be given exactly the same frames. Each frame
// also carries the number of bytes the program's own terminal renderer sends for it.
//
//   fotogramas OUT KEYS
//
// KEYS are the keys typed, in order ("\r" for Enter); the run stops when they are used up or
// when the program ends. The configuration file holds "2" and the credits marker exists, as in
// the measured runs.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "consola/consola.hpp"
#include "consola/linux/renderizador.hpp"
#include "principal.hpp"
#include "texto/cp850.hpp"

namespace {

using pantalla::Celda;
using pantalla::Pantalla;

void cabecera(std::ostream& out) {
    out << "durmar-fotogramas 1\nglyphs";
    for (char32_t glifo : texto::glifos_cp850) out << ' ' << static_cast<unsigned>(glifo);
    out << "\ncolours";
    for (int i = 0; i < 16; ++i) out << ' ' << consola::indice_256(i);
    out << '\n';
}

int banderas(const Celda& c) {
    return (c.conocida ? 1 : 0) | (c.atributo.texto_propio ? 2 : 0) |
           (c.atributo.fondo_propio ? 4 : 0);
}

class Guion final : public consola::Plataforma {
  public:
    Guion(const std::string& salida, std::string teclas)
        : out_(salida),
          teclas_(std::move(teclas)),
          renderizador_(consola::Profundidad::colores_256, consola::Tamano{}) {
        if (!out_) {
            std::cerr << "fotogramas: cannot write " << salida << "\n";
            std::exit(1);
        }
        cabecera(out_);
    }

    void volcar(const Pantalla& p) override {
        std::size_t bytes = renderizador_.volcar(p).size();
        out_ << "frame " << cuadros_++ << ' ' << p.x() << ' ' << p.y() << ' ' << bytes << '\n';
        for (int y = 1; y <= pantalla::filas; ++y) {
            for (int x = 1; x <= pantalla::columnas; ++x) {
                const Celda& c = p.celda(x, y);
                out_ << (x > 1 ? " " : "") << int{c.caracter} << ' ' << int{c.atributo.dos} << ' '
                     << banderas(c);
            }
            out_ << '\n';
        }
    }

    int leer_tecla() override {
        if (siguiente_ >= teclas_.size()) acabar(0);
        return static_cast<unsigned char>(teclas_[siguiente_++]);
    }
    Reloj::time_point ahora() override { return reloj_; }
    bool aguardar_hasta(Reloj::time_point fin) override {
        reloj_ = fin;
        return true;
    }
    bool ctrl_c_en_cola() const override { return false; }
    consola::Ejecucion ejecutar(std::string_view) override { return {}; }

    std::optional<std::string> leer_archivo(std::string_view ruta, unidad_c::Modo,
                                            std::size_t) override {
        if (ruta == "c:/durmar.cnf") return "2";
        if (ruta == "c:/windows/mvxcred.kry") return "";
        return std::nullopt;
    }
    bool crear_archivo(std::string_view) override { return true; }
    bool reemplazar_archivo(std::string_view, std::string_view) override { return true; }
    unsigned semilla() override { return 1; }
    int estado_de(int codigo) const override { return codigo & 0xFF; }

    [[noreturn]] void terminar(int) override { acabar(0); }
    [[noreturn]] void interrumpir() override { acabar(130); }

  private:
    [[noreturn]] void acabar(int estado) {
        out_.close();
        std::exit(out_ ? estado : 1);
    }

    std::ofstream out_;
    std::string teclas_;
    std::size_t siguiente_ = 0;
    int cuadros_ = 0;
    Reloj::time_point reloj_{};  // virtual: a delay is over as soon as it is asked for
    consola::Renderizador renderizador_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: fotogramas OUT KEYS\n";
        return 2;
    }
    Guion guion(argv[1], argv[2]);
    consola::instalar(guion);
    principal();
}
