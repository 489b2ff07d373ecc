#include "texto/linux/juego_de_caracteres.hpp"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <memory>
#include <optional>

#include "texto/cp850.hpp"
#include "texto/minusculas.hpp"
#include "texto/utf8.hpp"

namespace texto {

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

// The key a typed character stands for, given as UTF-8: its CP850 code ('?' for what CP850
// lacks), or -1 when it converted to several characters (a few of Big5-HKSCS's do), which no
// one key can stand for.
int un_caracter(std::string_view utf8) {
    CaracterUtf8 c = leer_utf8(utf8);
    if (c.estado != CaracterUtf8::Estado::completo || c.largo != utf8.size()) return -1;
    return caracter_cp850(c.punto);
}

// The longest character of glibc's multibyte sets (GB18030's and EUC-TW's four bytes), with
// room to spare; more bytes than this make no character.
constexpr std::size_t largo_maximo = 6;

}  // namespace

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

    enum class Resultado { convertido, incompleto, invalido };
    struct Conversion {
        Resultado resultado = Resultado::invalido;
        std::string texto;  // when converted
    };

    // The text converted exactly (no approximation), shift states closed, in at most a few
    // bytes; `incompleto` when it ends inside a character of the other set, `invalido` when
    // the other side lacks it, it is no text of this side's, or it needs more room.
    Conversion convertir_parte(std::string_view texto) {
        if (!valido()) return {};
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::array<char, 8> destino{};
        std::string entrada(texto);
        char* de = entrada.data();
        std::size_t quedan = entrada.size();
        char* a = destino.data();
        std::size_t libres = destino.size();
        std::size_t hechos = ::iconv(cd_, &de, &quedan, &a, &libres);
        if (hechos == static_cast<std::size_t>(-1))
            return {errno == EINVAL ? Resultado::incompleto : Resultado::invalido, {}};
        if (hechos != 0 || quedan != 0 ||
            ::iconv(cd_, nullptr, nullptr, &a, &libres) == static_cast<std::size_t>(-1))
            return {};
        return {Resultado::convertido, std::string(destino.data(), destino.size() - libres)};
    }

    // The text converted exactly, or nothing.
    std::optional<std::string> convertir(std::string_view texto) {
        Conversion c = convertir_parte(texto);
        if (c.resultado != Resultado::convertido) return std::nullopt;
        return std::move(c.texto);
    }

  private:
    iconv_t cd_;
};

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
    auto desde = std::make_shared<Conversor>("UTF-8", nombre);
    j.teclas_.fill(-1);
    bool multibyte = false;
    for (int b = 0x80; b < 256; ++b) {
        Conversor::Conversion c = desde->convertir_parte(std::string(1, static_cast<char>(b)));
        multibyte = multibyte || c.resultado == Conversor::Resultado::incompleto;
        if (b >= 0xA0 && c.resultado == Conversor::Resultado::convertido)
            j.teclas_[static_cast<std::size_t>(b)] =
                static_cast<std::int16_t>(un_caracter(c.texto));
    }
    if (multibyte) j.desde_multibyte_ = std::move(desde);
    return j;
}

const JuegoDeCaracteres& JuegoDeCaracteres::del_proceso() {
    static const JuegoDeCaracteres juego = del_entorno();
    return juego;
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

JuegoDeCaracteres::Tecleado JuegoDeCaracteres::leer_tecla(std::string_view bytes) const {
    using Estado = Tecleado::Estado;
    if (bytes.empty()) return {Estado::incompleto, -1};
    if (es_utf8_) {
        CaracterUtf8 c = leer_utf8(bytes);
        if (c.estado == CaracterUtf8::Estado::completo)
            return {Estado::completo, caracter_cp850(c.punto)};
        return {
            c.estado == CaracterUtf8::Estado::incompleto ? Estado::incompleto : Estado::invalido,
            -1};
    }
    if (!desde_multibyte_) return {Estado::completo, tecla(static_cast<unsigned char>(bytes[0]))};
    if (bytes.size() > largo_maximo) return {Estado::invalido, -1};
    Conversor::Conversion c = desde_multibyte_->convertir_parte(bytes);
    switch (c.resultado) {
        case Conversor::Resultado::convertido:
            return {Estado::completo, un_caracter(c.texto)};
        case Conversor::Resultado::incompleto:
            return {Estado::incompleto, -1};
        case Conversor::Resultado::invalido:
            break;
    }
    return {Estado::invalido, -1};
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

}  // namespace texto
