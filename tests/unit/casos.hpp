// Parameterised cases carry their own name, and both gtest's output and the test's own name are
// taken from it, so `ctest -N` lists each case by what it checks and `ctest -R` can pick it.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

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

// The last argument of every INSTANTIATE_TEST_SUITE_P: the case is named by its `nombre`.
struct PorNombre {
    template <ConNombre Caso>
    std::string operator()(const ::testing::TestParamInfo<Caso>& info) const {
        return std::string(info.param.nombre);
    }
};
inline constexpr PorNombre por_nombre;

}  // namespace prueba
