// What a terminal sends for each key, turned into the key codes a PC keyboard gives a DOS
// program. Pure: bytes in, keys out, with the wait for a lone ESC made an explicit step.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "pantalla/teclas.hpp"
#include "texto/linux/juego_de_caracteres.hpp"

namespace consola {

// The DOS key bytes of some keys, in order: extended keys give 0 and then their scan code.
std::string bytes_dos(const std::vector<pantalla::Tecla>& teclas);

class Teclado {
  public:
    // Characters are read in `juego`, which must outlive the decoder.
    explicit Teclado(const texto::JuegoDeCaracteres& juego = texto::JuegoDeCaracteres::utf8())
        : juego_(&juego) {}

    // How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
    static constexpr std::chrono::milliseconds espera_esc{50};

    // Decodes the bytes the terminal sent; a sequence cut between two calls is kept for the next.
    std::vector<pantalla::Tecla> alimentar(std::string_view bytes);
    // Nothing more arrived within espera_esc: a lone ESC is the Esc key, ESC O is Alt+O, and
    // any other unfinished sequence or character is dropped.
    std::vector<pantalla::Tecla> expirar();
    // Whether bytes are held that only more input or expirar() can settle.
    bool pendiente() const { return estado_ != Estado::libre; }

  private:
    enum class Estado { libre, esc, csi, csi_linux, ss3, caracter };

    void byte(unsigned char b, std::vector<pantalla::Tecla>& salida);
    void libre(unsigned char b, std::vector<pantalla::Tecla>& salida);
    void tras_esc(unsigned char b, std::vector<pantalla::Tecla>& salida);
    void en_csi(unsigned char b, std::vector<pantalla::Tecla>& salida);
    void en_ss3(unsigned char b, std::vector<pantalla::Tecla>& salida);
    void empezar_caracter(unsigned char b, std::vector<pantalla::Tecla>& salida);
    void en_caracter(unsigned char b, std::vector<pantalla::Tecla>& salida);
    void reiniciar();

    const texto::JuegoDeCaracteres* juego_;
    Estado estado_ = Estado::libre;
    std::string parametros_;  // of the CSI or SS3 sequence being read
    std::string caracter_;    // the bytes of the character being read, in the locale's set
    bool tras_cr_ = false;    // a LF right after a CR belongs to the same Enter
};

}  // namespace consola
