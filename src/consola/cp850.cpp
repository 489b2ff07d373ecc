/*
 * Converts between CP850 bytes and UTF-8 by way of code points. a_utf8 looks each byte up in
 * glifos_cp850 and encodes the result; desde_utf8 decodes each sequence and asks codigo_cp850 for
 * its byte. Malformed bytes are dropped, while a well-formed character with no CP850 byte becomes
 * a question mark.
 */
#include "consola/cp850.hpp"

namespace consola {

const std::array<char32_t, 256> glifos_cp850 = tabla_cp850();

namespace {

void poner_utf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // U+00E9 takes this branch: 0xE9 >> 6 is 3, giving C3, and the low six bits, 0x29, give
        // A9.
        s.push_back(static_cast<char>(0xC0 | (c >> 6)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (c >> 18)));
        s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string a_utf8(std::string_view cp850) {
    std::string s;
    s.reserve(cp850.size() * 2);
    // Without the cast, bytes from 0x80 up would be negative indexes where char is signed.
    for (char b : cp850) poner_utf8(s, glifos_cp850[static_cast<unsigned char>(b)]);
    return s;
}

int codigo_cp850(char32_t c) {
    return detalle::cp850_de(c);
}

std::string desde_utf8(std::string_view utf8) {
    std::string s;
    s.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        std::size_t n = b < 0x80             ? 1
                        : (b & 0xE0) == 0xC0 ? 2
                        : (b & 0xF0) == 0xE0 ? 3
                        : (b & 0xF8) == 0xF0 ? 4
                                             : 0;
        if (n == 0 || i + n > utf8.size()) {
            ++i;  // a stray or cut byte carries no character
            continue;
        }
        // Only the payload bits of the lead byte are kept. For E2 82 AC, c goes from 0x2 to 0x82
        // to 0x20AC.
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        bool valida = true;
        for (std::size_t k = 1; k < n; ++k) {
            auto sig = static_cast<unsigned char>(utf8[i + k]);
            if ((sig & 0xC0) != 0x80) valida = false;
            c = (c << 6) | (sig & 0x3F);
        }
        if (!valida) {
            // Only the lead byte is skipped, so a character inside the broken sequence survives:
            // C3 41 still yields A.
            ++i;
            continue;
        }
        i += n;
        if (c < 0x80) {
            s.push_back(static_cast<char>(c));
        } else {
            int code = codigo_cp850(c);
            s.push_back(code < 0 ? '?' : static_cast<char>(code));
        }
    }
    return s;
}

}  // namespace consola
