#include "consola/lectura.hpp"

#include <charconv>

#include "pantalla/teclas.hpp"

namespace consola {

using pantalla::Pantalla;
namespace teclas = pantalla::teclas;

namespace {

bool es_blanco(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool es_digito(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void Lectura::leer_linea(Plataforma& plataforma, Pantalla& pantalla) {
    std::size_t inicio = buffer_.size();
    for (;;) {
        plataforma.volcar(pantalla);
        int pulsada = plataforma.leer_tecla();
        if (pulsada == teclas::ctrl_c) plataforma.interrumpir();
        // Left unread, a scan code such as 72 would come back as the next key and be typed as 'H'.
        if (pulsada == teclas::extendida) {
            plataforma.leer_tecla();  // the scan code of an extended key: no character
        } else if (pulsada == teclas::enter || pulsada == '\n') {
            pantalla.escribir_simple("\n");
            buffer_.push_back('\n');
            return;
        } else if (pulsada == teclas::retroceso || pulsada == teclas::del_retroceso) {
            if (buffer_.size() > inicio) {
                buffer_.pop_back();
                pantalla.retroceder();
            }
        } else if (pulsada == teclas::tabulador || pulsada >= ' ') {
            // A tab is kept and shown as one space, so Backspace can undo one buffered character
            // and one cell together.
            char c = pulsada == teclas::tabulador ? ' ' : static_cast<char>(pulsada);
            buffer_.push_back(c);
            pantalla.escribir_simple(std::string_view(&c, 1));
        }
    }
}

void Lectura::hasta_token(Plataforma& plataforma, Pantalla& pantalla) {
    for (;;) {
        while (pos_ < buffer_.size() && es_blanco(buffer_[pos_])) ++pos_;
        if (pos_ < buffer_.size()) return;
        buffer_.clear();
        pos_ = 0;
        leer_linea(plataforma, pantalla);
    }
}

void Lectura::entero(int& numero, Plataforma& plataforma, Pantalla& pantalla) {
    if (fallida_) return;
    hasta_token(plataforma, pantalla);
    std::size_t fin = pos_;
    if (buffer_[fin] == '+' || buffer_[fin] == '-') ++fin;
    while (fin < buffer_.size() && es_digito(buffer_[fin])) ++fin;
    // from_chars takes '-' but not '+', so the '+' is stepped over. "12ab" gives 12 and leaves
    // "ab" for the next read; a lone sign or an overflow fails with numero and pos_ unchanged.
    const char* desde = buffer_.data() + pos_ + (buffer_[pos_] == '+' ? 1 : 0);
    int valor = 0;
    auto [ptr, error] = std::from_chars(desde, buffer_.data() + fin, valor);
    if (error != std::errc() || ptr != buffer_.data() + fin) {
        fallida_ = true;
        return;
    }
    pos_ = fin;
    numero = valor;
}

void Lectura::palabra(std::string& palabra, Plataforma& plataforma, Pantalla& pantalla) {
    palabra.clear();
    if (fallida_) return;
    hasta_token(plataforma, pantalla);
    std::size_t fin = pos_;
    while (fin < buffer_.size() && !es_blanco(buffer_[fin])) ++fin;
    palabra.assign(buffer_, pos_, fin - pos_);
    pos_ = fin;
}

}  // namespace consola
