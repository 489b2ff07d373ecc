// Plays one whole run of the program on a scripted console and writes every picture it flushes
// to a file, so that another terminal writer can be given exactly the same frames. Each frame
// also carries the number of bytes the program's own terminal renderer sends for it.
//
//   frames OUT KEYS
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
#include "consola/cp850.hpp"
#include "consola/posix/renderizador.hpp"
#include "principal.hpp"

namespace {

using consola::Celda;
using consola::Pantalla;

// The Unicode code point of the first character of a UTF-8 text.
unsigned punto_de_codigo(std::string_view u) {
    auto b = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(u[i])); };
    if (b(0) < 0x80) return b(0);
    if (b(0) < 0xE0) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    if (b(0) < 0xF0) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

void cabecera(std::ostream& out) {
    out << "durmar-frames 1\nglyphs";
    for (int i = 0; i < 256; ++i) {
        char c = static_cast<char>(i);
        out << ' ' << punto_de_codigo(consola::a_utf8(std::string_view(&c, 1)));
    }
    out << "\ncolours";
    for (int i = 0; i < 16; ++i) out << ' ' << consola::indice_256(i);
    out << '\n';
}

int banderas(const Celda& c) {
    return (c.conocida ? 1 : 0) | (c.atributo.fg_propio ? 2 : 0) | (c.atributo.bg_propio ? 4 : 0);
}

class Guion final : public consola::Plataforma {
  public:
    Guion(const std::string& salida, std::string teclas)
        : out_(salida),
          teclas_(std::move(teclas)),
          renderizador_(consola::Profundidad::colores_256, consola::Tamano{}) {
        if (!out_) {
            std::cerr << "frames: cannot write " << salida << "\n";
            std::exit(1);
        }
        cabecera(out_);
    }

    void volcar(const Pantalla& p) override {
        std::size_t bytes = renderizador_.volcar(p).size();
        out_ << "frame " << cuadros_++ << ' ' << p.x() << ' ' << p.y() << ' ' << bytes << '\n';
        for (int y = 1; y <= consola::filas; ++y) {
            for (int x = 1; x <= consola::columnas; ++x) {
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
    void esperar(int) override {}
    consola::Ejecucion ejecutar(std::string_view) override { return {}; }

    std::optional<std::string> leer_archivo(std::string_view ruta, consola::Modo,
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
    consola::Renderizador renderizador_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: frames OUT KEYS\n";
        return 2;
    }
    Guion guion(argv[1], argv[2]);
    consola::instalar(guion);
    principal();
}
