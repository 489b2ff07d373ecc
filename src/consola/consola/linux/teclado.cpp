#include "consola/linux/teclado.hpp"

#include <charconv>

#include "texto/cp850.hpp"
#include "texto/minusculas.hpp"

namespace consola {

using pantalla::Tecla;
namespace scan = pantalla::scan;
namespace teclas = pantalla::teclas;
using texto::JuegoDeCaracteres;
using texto::minuscula;

namespace {

constexpr unsigned char esc = 0x1B;  // the byte every sequence a key sends starts with
constexpr std::size_t maximo_parametros = 32;

Tecla normal(int codigo) {
    return {codigo, false};
}
Tecla extendida(int codigo) {
    return {codigo, true};
}

// The PC keyboard's scan code of a letter key, for Alt+letter.
int scan_de_letra(char letra) {
    static constexpr std::string_view filas[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr int primeros[] = {scan::alt_q, scan::alt_a, scan::alt_z};
    for (int i = 0; i < 3; ++i) {
        std::size_t p = filas[i].find(minuscula(letra));
        if (p != std::string_view::npos) return primeros[i] + static_cast<int>(p);
    }
    return -1;
}

bool es_letra(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}
bool es_final(unsigned char b) {
    return b >= 0x40 && b <= 0x7E;
}
bool es_parametro(unsigned char b) {
    return b >= 0x20 && b <= 0x3F;
}

// The first number of a parameter string such as "1;5", or `omision` if there is none; -1 if
// the string holds anything but digits and ';' (private forms that no key uses).
int primer_numero(std::string_view p, int omision) {
    if (p.find_first_not_of("0123456789;") != std::string_view::npos) return -1;
    std::string_view n = p.substr(0, p.find(';'));
    if (n.empty()) return omision;
    int valor = 0;
    auto [fin, error] = std::from_chars(n.data(), n.data() + n.size(), valor);
    return error == std::errc() && fin == n.data() + n.size() ? valor : -1;
}

// The scan code of a key sent as CSI <n> ~: the VT220's editing keys and function keys, as
// xterm's control sequences list them ("PC-Style Function Keys"); 7 and 8 are rxvt's Home and
// End, 1 and 4 the Linux console's and screen's.
int scan_de_tilde(int n) {
    switch (n) {
        case 1:
        case 7:
            return scan::inicio;
        case 2:
            return scan::insertar;
        case 3:
            return scan::suprimir;
        case 4:
        case 8:
            return scan::fin;
        case 5:
            return scan::re_pag;
        case 6:
            return scan::av_pag;
        case 23:
            return scan::f11;
        case 24:
            return scan::f12;
        default:
            break;
    }
    if (n >= 11 && n <= 15) return scan::f1 + (n - 11);  // F1-F5
    if (n >= 17 && n <= 21) return scan::f6 + (n - 17);  // F6-F10
    return -1;
}

// The scan code of a final byte shared by the CSI and SS3 forms. CSI A-D, H and F are the
// cursor keys, Home and End in xterm's normal cursor mode; SS3 (ESC O) sends the same keys in
// application cursor mode (DECCKM), and F1-F4 as the VT100's PF1-PF4 (ESC O P ... ESC O S).
int scan_de_final(unsigned char final) {
    switch (final) {
        case 'A':
            return scan::arriba;
        case 'B':
            return scan::abajo;
        case 'C':
            return scan::derecha;
        case 'D':
            return scan::izquierda;
        case 'H':
            return scan::inicio;
        case 'F':
            return scan::fin;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return scan::f1 + (final - 'P');
        default:
            return -1;
    }
}

// Modifiers come as a second parameter, xterm's form ("1;5A" is Ctrl+Up); the key itself is
// what counts. CSI Z is CBT (ECMA-48 8.3.7), which xterm and its followers send for Shift+Tab.
int scan_de_csi(std::string_view parametros, unsigned char final) {
    if (final == '~') return scan_de_tilde(primer_numero(parametros, -1));
    if (final == 'Z') return primer_numero(parametros, 1) == 1 ? scan::shift_tab : -1;
    int n = primer_numero(parametros, 1);
    return n == 1 ? scan_de_final(final) : -1;
}

}  // namespace

std::string bytes_dos(const std::vector<Tecla>& teclas) {
    std::string s;
    for (const Tecla& t : teclas) {
        if (t.extendida) s.push_back(static_cast<char>(teclas::extendida));
        s.push_back(static_cast<char>(t.codigo));
    }
    return s;
}

std::vector<Tecla> Teclado::alimentar(std::string_view bytes) {
    std::vector<Tecla> salida;
    for (char b : bytes) byte(static_cast<unsigned char>(b), salida);
    return salida;
}

std::vector<Tecla> Teclado::expirar() {
    std::vector<Tecla> salida;
    if (estado_ == Estado::esc) salida.push_back(normal(teclas::esc));
    if (estado_ == Estado::ss3 && parametros_.empty())
        salida.push_back(extendida(scan_de_letra('O')));
    reiniciar();
    return salida;
}

void Teclado::reiniciar() {
    estado_ = Estado::libre;
    parametros_.clear();
    caracter_.clear();
}

void Teclado::byte(unsigned char b, std::vector<Tecla>& salida) {
    switch (estado_) {
        case Estado::libre:
            libre(b, salida);
            break;
        case Estado::esc:
            tras_esc(b, salida);
            break;
        case Estado::csi:
        case Estado::csi_linux:
            en_csi(b, salida);
            break;
        case Estado::ss3:
            en_ss3(b, salida);
            break;
        case Estado::caracter:
            en_caracter(b, salida);
            break;
    }
}

void Teclado::libre(unsigned char b, std::vector<Tecla>& salida) {
    bool era_cr = tras_cr_;
    tras_cr_ = false;
    if (b == '\n' && era_cr) return;
    if (b == esc) {
        estado_ = Estado::esc;
    } else if (b == '\r') {
        tras_cr_ = true;
        salida.push_back(normal(teclas::enter));
    } else if (b == '\n') {
        salida.push_back(normal(teclas::enter));
    } else if (b == teclas::del_retroceso || b == teclas::retroceso) {
        salida.push_back(normal(teclas::retroceso));
    } else if (b == 0x00) {
        salida.push_back(extendida(scan::ctrl_arroba));
    } else if (b < 0x80) {
        salida.push_back(normal(b));
    } else {
        empezar_caracter(b, salida);
    }
}

// After ESC: CSI (ESC [, ECMA-48 5.4) or SS3 (ESC O) start a key's sequence; any other key
// came with Alt held, which terminals send as ESC before the key (xterm's metaSendsEscape, the
// default of VTE, konsole and the Linux console).
void Teclado::tras_esc(unsigned char b, std::vector<Tecla>& salida) {
    if (b == '[') {
        estado_ = Estado::csi;
    } else if (b == 'O') {
        estado_ = Estado::ss3;
    } else if (b == esc) {
        salida.push_back(normal(teclas::esc));  // Esc pressed twice: the second one starts anew
    } else if (es_letra(b)) {
        salida.push_back(extendida(scan_de_letra(static_cast<char>(b))));
        reiniciar();
    } else if (b >= '0' && b <= '9') {
        salida.push_back(extendida(b == '0' ? scan::alt_0 : scan::alt_1 + (b - '1')));
        reiniciar();
    } else {
        salida.push_back(normal(teclas::esc));
        reiniciar();
        libre(b, salida);
    }
}

void Teclado::en_csi(unsigned char b, std::vector<Tecla>& salida) {
    if (estado_ == Estado::csi && b == '[' && parametros_.empty()) {
        // The Linux console's F1-F5 are ESC [ [ A ... ESC [ [ E (its default keymap, as
        // `dumpkeys` shows it), a form no other terminal sends.
        estado_ = Estado::csi_linux;
        return;
    }
    if (es_parametro(b)) {
        if (parametros_.size() < maximo_parametros) parametros_.push_back(static_cast<char>(b));
        return;
    }
    if (!es_final(b)) {  // a control byte cuts the sequence short and counts by itself
        reiniciar();
        libre(b, salida);
        return;
    }
    int codigo = -1;
    if (estado_ == Estado::csi_linux)
        codigo = parametros_.empty() && b >= 'A' && b <= 'E' ? scan::f1 + (b - 'A') : -1;
    else
        codigo = scan_de_csi(parametros_, b);
    if (codigo >= 0) salida.push_back(extendida(codigo));
    reiniciar();
}

void Teclado::en_ss3(unsigned char b, std::vector<Tecla>& salida) {
    if (es_parametro(b)) {
        if (parametros_.size() < maximo_parametros) parametros_.push_back(static_cast<char>(b));
        return;
    }
    if (!es_final(b)) {
        reiniciar();
        libre(b, salida);
        return;
    }
    if (b == 'M') {
        salida.push_back(normal(teclas::enter));  // keypad Enter in application keypad mode
    } else {
        int codigo = primer_numero(parametros_, 1) >= 0 ? scan_de_final(b) : -1;
        if (codigo >= 0) salida.push_back(extendida(codigo));
    }
    reiniciar();
}

// A character of the locale's set, one key at most: in a multibyte set its trail bytes wait
// for the character they belong to, even those that look like ASCII (GB18030's digits).
void Teclado::empezar_caracter(unsigned char b, std::vector<Tecla>& salida) {
    caracter_.assign(1, static_cast<char>(b));
    JuegoDeCaracteres::Tecleado t = juego_->leer_tecla(caracter_);
    if (t.estado == JuegoDeCaracteres::Tecleado::Estado::incompleto) {
        estado_ = Estado::caracter;
        return;
    }
    reiniciar();
    if (t.estado == JuegoDeCaracteres::Tecleado::Estado::completo && t.codigo >= 0)
        salida.push_back(normal(t.codigo));
}

// No set continues a character with a control byte, but iconv may judge GB18030's only once
// four bytes are in: a key such as Enter or an arrow is never held as part of a character.
void Teclado::en_caracter(unsigned char b, std::vector<Tecla>& salida) {
    caracter_.push_back(static_cast<char>(b));
    JuegoDeCaracteres::Tecleado t{};
    if (b >= 0x20 && b != 0x7F) t = juego_->leer_tecla(caracter_);
    if (t.estado == JuegoDeCaracteres::Tecleado::Estado::incompleto) return;
    reiniciar();
    if (t.estado == JuegoDeCaracteres::Tecleado::Estado::completo) {
        if (t.codigo >= 0) salida.push_back(normal(t.codigo));
    } else {
        libre(b, salida);  // the character was cut: what came before is dropped, b starts anew
    }
}

}  // namespace consola
