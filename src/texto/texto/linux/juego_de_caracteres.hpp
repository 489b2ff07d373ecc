// The terminal's character set, as the locale names it: the bytes that show each CP850 code,
// and the CP850 code each byte typed in it stands for.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace texto {

class Conversor;

class JuegoDeCaracteres {
  public:
    // UTF-8: every CP850 glyph as it is.
    static const JuegoDeCaracteres& utf8();
    // Any other character set, by the name iconv knows it by ("ISO-8859-15"). Each code is the
    // set's own byte where the set has its glyph; what it lacks, or has only as a byte in
    // 0x80-0x9F (C1 controls to an 8-bit terminal), is the nearest ASCII character. A name
    // iconv does not know gives ASCII alone.
    static JuegoDeCaracteres de_codigo(const char* nombre);
    // The set of this process's locale (LC_CTYPE from the environment, which is taken for the
    // process). The C and POSIX locales, and a locale the system lacks, keep UTF-8: the
    // terminals that reach a program with no locale are nearly always UTF-8 ones.
    static JuegoDeCaracteres del_entorno();
    // The set of this process's locale as del_entorno() finds it at the first call, kept for
    // the whole run: what is written later needs no locale files, whatever runs out by then.
    static const JuegoDeCaracteres& del_proceso();

    bool es_utf8() const { return es_utf8_; }
    // The bytes that show a CP850 code in one cell.
    const std::string& glifo(std::uint8_t codigo) const {
        return glifos_[static_cast<std::size_t>(codigo)];
    }
    // A UTF-8 text in this set: ASCII as it is, line breaks too; in an 8-bit set any other
    // character as its CP850 code shows it (what CP850 lacks, and broken UTF-8, as '?').
    std::string texto(std::string_view utf8) const;
    // The CP850 code a byte from 0x80 up typed in an 8-bit set stands for, or -1 when it
    // stands for none by itself (a C1 control, a byte the set leaves unused, part of a longer
    // character). In UTF-8 every such byte is part of a longer character: -1.
    int tecla(unsigned char byte) const { return teclas_[static_cast<std::size_t>(byte)]; }

    // What the bytes typed so far make by the set's own rules, the first of them from 0x80 up
    // (UTF-8's, an 8-bit set's one byte, or a multibyte set's lead and trail bytes, which in
    // GB18030, GBK or Big5 can be ASCII).
    struct Tecleado {
        enum class Estado {
            completo,    // one character: `codigo` is its CP850 code ('?' for what CP850
                         // lacks), or -1 when it stands for no key
            incompleto,  // a character's start, which more bytes may finish
            invalido,    // the last byte cannot follow the others: they make nothing
        };
        Estado estado = Estado::invalido;
        int codigo = -1;
    };
    Tecleado leer_tecla(std::string_view bytes) const;

  private:
    JuegoDeCaracteres() = default;

    bool es_utf8_ = false;
    std::array<std::string, 256> glifos_{};
    std::array<std::int16_t, 256> teclas_{};
    // A set whose characters can take more than one byte reads them through iconv, opened
    // once with the set (and shared by its copies: they read one key at a time).
    std::shared_ptr<Conversor> desde_multibyte_;
};

}  // namespace texto
