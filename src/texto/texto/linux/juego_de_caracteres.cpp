#include "texto/linux/juego_de_caracteres.hpp"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstdint>
#include <optional>

#include "texto/cp850.hpp"
#include "texto/minusculas.hpp"
#include "texto/utf8.hpp"

namespace consola {

namespace {

// The ASCII character nearest to each CP850 glyph that is not ASCII itself: letters without
// their accents, box lines as their strokes, shades and blocks by how dark they are, and the
// PC's pictures of the control codes by their shapes. Sixteen codes a row, as in cp850.hpp.
constexpr std::string_view ascii_de_los_controles =
    " oo*****#o#*****"
    "><|!PS-|^v><L-^v";
constexpr char ascii_del_7f = '^';  // the house, ⌂
constexpr std::string_view ascii_de_la_mitad_alta =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUoLOxf"
    "aiounNao?R-//!<>"
    ".:#|+AAAc+|++cY+"
    "++++-+aA+++++=+*"
    "dDEEEiIII++##|I#"
    "OsOOoOupPUUUyY-'"
    "-+=/PS/,o\".132# ";
static_assert(ascii_de_los_controles.size() == 0x20 && ascii_de_la_mitad_alta.size() == 0x80);

char ascii_cercano(std::uint8_t codigo) {
    if (codigo < 0x20) return ascii_de_los_controles[codigo];
    if (codigo < 0x80) return codigo == 0x7F ? ascii_del_7f : static_cast<char>(codigo);
    return ascii_de_la_mitad_alta[codigo - 0x80u];
}

// A byte an 8-bit terminal shows as a character: neither a C0 nor a C1 control, nor DEL. An
// xterm takes 0x80-0x9F as C1 controls whatever the locale, so 0x9B is a CSI there.
bool se_muestra(unsigned char b) {
    return (b >= 0x20 && b < 0x7F) || b >= 0xA0;
}

// glibc names it "UTF-8"; other spellings ("utf8") are the same set.
bool nombra_utf8(std::string_view nombre) {
    std::string s;
    for (char c : nombre)
        if (c != '-' && c != '_') s.push_back(c);
    return iguales_sin_mayusculas(s, "utf8");
}

// One direction of iconv, each text converted whole or not at all.
class Conversor {
  public:
    Conversor(const char* a, const char* desde) : cd_(::iconv_open(a, desde)) {}
    ~Conversor() {
        if (valido()) ::iconv_close(cd_);
    }
    Conversor(const Conversor&) = delete;
    Conversor& operator=(const Conversor&) = delete;

    // iconv_open's failure is (iconv_t)-1.
    bool valido() const { return reinterpret_cast<std::intptr_t>(cd_) != -1; }

    // The text converted exactly (no approximation), shift states closed, in at most a few
    // bytes; nothing if the other side lacks it or needs more.
    std::optional<std::string> convertir(std::string_view texto) {
        if (!valido()) return std::nullopt;
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::array<char, 8> destino{};
        std::string entrada(texto);
        char* de = entrada.data();
        std::size_t quedan = entrada.size();
        char* a = destino.data();
        std::size_t libres = destino.size();
        if (::iconv(cd_, &de, &quedan, &a, &libres) != 0 || quedan != 0) return std::nullopt;
        if (::iconv(cd_, nullptr, nullptr, &a, &libres) == static_cast<std::size_t>(-1))
            return std::nullopt;
        return std::string(destino.data(), destino.size() - libres);
    }

  private:
    iconv_t cd_;
};

}  // namespace

const JuegoDeCaracteres& JuegoDeCaracteres::utf8() {
    static const JuegoDeCaracteres juego = [] {
        JuegoDeCaracteres j;
        j.es_utf8_ = true;
        for (int i = 0; i < 256; ++i) {
            char b = static_cast<char>(i);
            j.glifos_[static_cast<std::size_t>(i)] = a_utf8(std::string_view(&b, 1));
        }
        j.teclas_.fill(-1);
        return j;
    }();
    return juego;
}

JuegoDeCaracteres JuegoDeCaracteres::de_codigo(const char* nombre) {
    JuegoDeCaracteres j;
    Conversor hacia(nombre, "UTF-8");
    for (int i = 0; i < 256; ++i) {
        auto codigo = static_cast<std::uint8_t>(i);
        char32_t punto = glifos_cp850[codigo];
        std::string& glifo = j.glifos_[codigo];
        if (punto < 0x80) {
            glifo.assign(1, static_cast<char>(punto));
            continue;
        }
        std::string utf8;
        poner_utf8(utf8, punto);
        std::optional<std::string> propio = hacia.convertir(utf8);
        if (propio && propio->size() == 1 && se_muestra(static_cast<unsigned char>((*propio)[0])))
            glifo = *propio;
        else
            glifo.assign(1, ascii_cercano(codigo));
    }
    Conversor desde("UTF-8", nombre);
    j.teclas_.fill(-1);
    for (int b = 0xA0; b < 256; ++b) {
        std::optional<std::string> utf8 = desde.convertir(std::string(1, static_cast<char>(b)));
        if (!utf8) continue;
        CaracterUtf8 c = leer_utf8(*utf8);
        if (c.estado == CaracterUtf8::Estado::completo && c.largo == utf8->size())
            j.teclas_[static_cast<std::size_t>(b)] = caracter_cp850(c.punto);
    }
    return j;
}

JuegoDeCaracteres JuegoDeCaracteres::del_entorno() {
    const char* local = std::setlocale(LC_CTYPE, "");
    if (local == nullptr) return utf8();
    std::string_view nombre = local;
    if (nombre == "C" || nombre == "POSIX") return utf8();
    const char* codigo = ::nl_langinfo(CODESET);
    if (codigo == nullptr || nombra_utf8(codigo)) return utf8();
    return de_codigo(codigo);
}

std::string JuegoDeCaracteres::texto(std::string_view utf8) const {
    if (es_utf8_) return std::string(utf8);
    std::string s;
    for (std::size_t i = 0; i < utf8.size();) {
        CaracterUtf8 c = leer_utf8(utf8.substr(i));
        i += c.largo;
        if (c.estado != CaracterUtf8::Estado::completo)
            s.push_back('?');
        else if (c.punto < 0x80)
            s.push_back(static_cast<char>(c.punto));
        else
            s += glifo(celda_cp850(c.punto));
    }
    return s;
}

}  // namespace consola
