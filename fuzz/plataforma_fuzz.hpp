// A platform for fuzz targets: keys and files come from the input, every end of the process
// unwinds back to the target.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "consola/plataforma.hpp"

struct FinFuzz {};

class PlataformaFuzz : public consola::Plataforma {
  public:
    std::string teclas;
    std::size_t pos = 0;
    std::string archivo;  // what every file read gives
    bool hay_archivo = false;

    void volcar(const pantalla::Pantalla&) override {}
    int leer_tecla() override {
        if (pos >= teclas.size()) throw FinFuzz{};
        return static_cast<unsigned char>(teclas[pos++]);
    }
    // Every delay is over at once; a Ctrl+C still to be read interrupts it, as on a console.
    bool aguardar_hasta(Reloj::time_point) override { return true; }
    bool ctrl_c_en_cola() const override { return teclas.find('\x03', pos) != std::string::npos; }
    consola::Ejecucion ejecutar(std::string_view) override { return {}; }
    std::optional<std::string> leer_archivo(std::string_view, unidad_c::Modo modo,
                                            std::size_t maximo) override {
        if (!hay_archivo) return std::nullopt;
        unidad_c::LectorDos lector(modo, maximo);
        lector.tomar(archivo);
        return std::move(lector.texto());
    }
    bool crear_archivo(std::string_view) override { return false; }
    bool reemplazar_archivo(std::string_view, std::string_view) override { return false; }
    unsigned semilla() override { return 1; }
    int estado_de(int codigo) const override { return codigo & 0xFF; }
    [[noreturn]] void terminar(int) override { throw FinFuzz{}; }
    [[noreturn]] void interrumpir() override { throw FinFuzz{}; }
};
