/*
 * Checks the building of a D-Bus address that reaches a host through ssh: a table of raw and
 * escaped strings drives escapar_valor, then one whole address shows the same escaping inside
 * direccion_ssh.
 */
#include "logind/direccion.hpp"

#include <gtest/gtest.h>

#include <string>

#include "casos.hpp"

namespace {

struct Valor {
    const char* nombre;
    std::string valor;
    std::string escapado;
};

class EscaparValor : public testing::TestWithParam<Valor> {};

// Only what cannot end or split an address entry stays as it is; everything else is %xx.
TEST_P(EscaparValor, DejaSoloLoQueLaDireccionNoInterpreta) {
    EXPECT_EQ(logind::escapar_valor(GetParam().valor), GetParam().escapado);
}

// Escaping goes byte by byte in lower-case hex: ñ is the two bytes c3 b1, so %c3%b1. byte_nulo
// passes its length, 3, since the bare literal would end at the null byte.
INSTANTIATE_TEST_SUITE_P(Direccion, EscaparValor,
                         testing::Values(Valor{"nombre_de_red", "pc-1.example_x", "pc-1.example_x"},
                                         Valor{"ipv6", "fe80::1", "fe80%3a%3a1"},
                                         Valor{"separadores_de_la_direccion", "a,b=c;d",
                                               "a%2cb%3dc%3bd"},
                                         Valor{"el_propio_escape", "100%", "100%25"},
                                         Valor{"blanco_y_utf8", "a \xc3\xb1", "a%20%c3%b1"},
                                         Valor{"byte_nulo", std::string("a\0b", 3), "a%00b"}),
                         prueba::por_nombre);

// After -- ssh takes the next word as the host even if it starts with a dash.
TEST(DireccionSsh, LlevaBatchModeYElHostTrasElFinDeOpciones) {
    EXPECT_EQ(logind::direccion_ssh("fe80::1"),
              "unixexec:path=ssh,argv1=-xT,argv2=-oBatchMode%3dyes,argv3=-oConnectTimeout%3d10,"
              "argv4=--,argv5=fe80%3a%3a1,argv6=systemd-stdio-bridge");
}

}  // namespace
