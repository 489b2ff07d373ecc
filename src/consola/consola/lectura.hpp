// The two line reads (an integer, a word) with the semantics of a C++ input stream on a
// console: buffered, echoed line input, whitespace-separated tokens, and a failure that sticks.
#pragma once

#include <string>

#include "consola/plataforma.hpp"
#include "pantalla/pantalla.hpp"

namespace consola {

class Lectura {
  public:
    void entero(int& numero, Plataforma& plataforma, pantalla::Pantalla& pantalla);
    void palabra(std::string& palabra, Plataforma& plataforma, pantalla::Pantalla& pantalla);

  private:
    // Skips white space, reading new lines from the keyboard while the buffer has no token.
    void hasta_token(Plataforma& plataforma, pantalla::Pantalla& pantalla);
    void leer_linea(Plataforma& plataforma, pantalla::Pantalla& pantalla);

    std::string buffer_;
    std::size_t pos_ = 0;
    bool fallida_ = false;
};

}  // namespace consola
