// The terminal's character set, as the locale names it: the bytes that show each CP850 code,
// and the CP850 code each byte typed in it stands for.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace consola {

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

  private:
    JuegoDeCaracteres() = default;

    bool es_utf8_ = false;
    std::array<std::string, 256> glifos_{};
    std::array<std::int16_t, 256> teclas_{};
};

}  // namespace consola
