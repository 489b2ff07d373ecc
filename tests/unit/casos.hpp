// Parameterised cases carry their own name, and both gtest's output and the test's own name are
// taken from it, so `ctest -N` lists each case by what it checks and `ctest -R` can pick it.
// Rows may write it in snake_case: the test's name is its CamelCase (en_camello).
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

// gtest finds PrintTo by argument-dependent lookup, and the cases live in each test file's
// unnamed namespace: declaring it in the unnamed namespace here puts it in that same one.
namespace {

template <class Caso>
concept ConNombre = requires(const Caso& caso) {
    { std::string(caso.nombre) } -> std::same_as<std::string>;
};

template <ConNombre Caso>
void PrintTo(const Caso& caso, std::ostream* os) {
    *os << caso.nombre;
}

}  // namespace

namespace prueba {

// A row's name as googletest asks for it, in one style for every suite: ASCII letters and
// digits, each word capitalised ("nada_pendiente" is NadaPendiente, "Xp599" stays). Anything
// but letters, digits and '_' is kept, and googletest refuses it when the binary starts, as it
// refuses two rows that end up with the same name.
inline std::string en_camello(std::string_view nombre) {
    std::string r;
    bool mayuscula = true;
    for (char c : nombre) {
        if (c == '_') {
            mayuscula = true;
            continue;
        }
        const bool minuscula = c >= 'a' && c <= 'z';
        r += mayuscula && minuscula ? static_cast<char>(c - 'a' + 'A') : c;
        mayuscula = false;
    }
    return r;
}

// The last argument of every INSTANTIATE_TEST_SUITE_P: the case is named by its `nombre`.
struct PorNombre {
    template <ConNombre Caso>
    std::string operator()(const ::testing::TestParamInfo<Caso>& info) const {
        return en_camello(std::string(info.param.nombre));
    }
};
inline constexpr PorNombre por_nombre;

}  // namespace prueba
