// The golden pictures themselves: a normal run only compares, and the accept mode rewrites a
// picture that differs, so that it then holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "carpeta_temporal.hpp"
#include "consola_prueba.hpp"
#include "pantalla/pantalla.hpp"
#include "variable.hpp"

namespace {

namespace fs = std::filesystem;

// Colours and position are fixed, so two pictures made here differ only by their text.
pantalla::Pantalla con_texto(std::string_view texto) {
    pantalla::Pantalla p;
    p.textcolor(14);
    p.textbackground(1);
    p.gotoxy(3, 2);
    p.escribir_con_atributo(texto);
    return p;
}

std::string contenido(const fs::path& ruta) {
    // Binary mode keeps the bytes as they are on disk, for an exact comparison.
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(Imagen, SinElModoDeAceptarNingunaImagenSeEscribe) {
    Variable guardada("DURMAR_ACEPTAR_PANTALLAS");
    ::unsetenv("DURMAR_ACEPTAR_PANTALLAS");
    prueba::CarpetaTemporal carpeta("durmar-imagen");
    // A picture that does not exist counts as a difference, and the comparison must not create it.
    EXPECT_FALSE(prueba::igual_a_imagen(con_texto("uno"), "nueva", carpeta.ruta()));
    EXPECT_FALSE(fs::exists(carpeta.ruta() / "nueva.txt"));

    const fs::path vieja = carpeta.ruta() / "vieja.txt";
    // The unnamed stream closes at the end of the statement, so the picture is fully written
    // before it is compared.
    std::ofstream(vieja) << prueba::imagen(con_texto("uno"));
    ::setenv("DURMAR_ACEPTAR_PANTALLAS", "0", 1);
    // The variable is set here, but to "0", which must leave the accept mode off.
    EXPECT_FALSE(prueba::igual_a_imagen(con_texto("dos"), "vieja", carpeta.ruta()));
    EXPECT_EQ(contenido(vieja), prueba::imagen(con_texto("uno")));
}

TEST(Imagen, ElModoDeAceptarReescribeLaQueDifiereYLuegoCoincide) {
    Variable guardada("DURMAR_ACEPTAR_PANTALLAS");
    prueba::CarpetaTemporal carpeta("durmar-imagen");
    const fs::path ruta = carpeta.ruta() / "pantalla.txt";
    std::ofstream(ruta) << prueba::imagen(con_texto("uno"));

    ::setenv("DURMAR_ACEPTAR_PANTALLAS", "1", 1);
    // Accepting reports success even though the file held "uno". The next call does the same for a
    // picture that had no file at all.
    EXPECT_TRUE(prueba::igual_a_imagen(con_texto("dos"), "pantalla", carpeta.ruta()));
    EXPECT_TRUE(prueba::igual_a_imagen(con_texto("tres"), "otra", carpeta.ruta()));

    ::unsetenv("DURMAR_ACEPTAR_PANTALLAS");
    // With the mode off again, success can only come from what the files hold. The last check
    // shows that "uno" was replaced and not kept beside "dos".
    EXPECT_TRUE(prueba::igual_a_imagen(con_texto("dos"), "pantalla", carpeta.ruta()));
    EXPECT_TRUE(prueba::igual_a_imagen(con_texto("tres"), "otra", carpeta.ruta()));
    EXPECT_FALSE(prueba::igual_a_imagen(con_texto("uno"), "pantalla", carpeta.ruta()));
}

}  // namespace
