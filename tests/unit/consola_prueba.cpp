/*
 * Plays a scripted user against a console flow and checks the screens it draws. The script methods
 * queue keys and answers; the flow takes them through the platform overrides, which move a virtual
 * clock instead of sleeping and record commands, delays and flushed screens. A flow that ends the
 * process throws FinProceso, which correr turns into a value, so the script has to be filled
 * before correr is called. The picture functions write a screen as text and compare it cell by
 * cell with a stored one.
 */
#include "consola_prueba.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

#include "texto/utf8.hpp"

namespace prueba {

namespace fs = std::filesystem;

namespace {

// Views the byte as a one-character CP850 text. Control codes come out as glyphs, 0x01 as ☺ and
// 0x0A as ◙, so a cell cannot break a picture row. Codes 0x00 and 0x20 share the blank glyph.
std::string glifo(std::uint8_t c) {
    return texto::a_utf8(std::string_view(reinterpret_cast<const char*>(&c), 1));
}

// The cells that show a text, as a console reads them back (☺ is 0x01 there).
std::string celdas_de(std::string_view utf8) {
    std::string r;
    for (std::size_t i = 0; i < utf8.size();) {
        texto::CaracterUtf8 c = texto::leer_utf8(utf8.substr(i));
        // A broken sequence is stepped over by its reported length and adds no cell; a character
        // outside CP850 still takes one, as '?'.
        i += c.largo;
        if (c.estado == texto::CaracterUtf8::Estado::completo)
            r.push_back(static_cast<char>(texto::celda_cp850(c.punto)));
    }
    return r;
}

std::string nombre_color(int c, bool propio) {
    return propio ? "-" : std::to_string(c);
}

std::string describir(const pantalla::Celda& c) {
    if (!c.conocida) return "never written";
    return "'" + glifo(c.caracter) + "' " +
           nombre_color(c.atributo.texto(), c.atributo.texto_propio) + " on " +
           nombre_color(c.atributo.fondo(), c.atributo.fondo_propio);
}

struct Imagen {
    std::vector<std::string> glifos;   // 25 rows of 80 UTF-8 glyphs
    std::vector<std::string> colores;  // 25 rows of 80 keys
    std::map<char, std::string> leyenda;
};

// Glyphs differ in byte length, so a column number cannot index the row itself; this gives one
// string per column.
std::vector<std::string> glifos_de_fila(const std::string& fila) {
    std::vector<std::string> r;
    for (std::size_t i = 0; i < fila.size();) {
        std::size_t n = texto::leer_utf8(std::string_view(fila).substr(i)).largo;
        r.push_back(fila.substr(i, n));
        i += n;
    }
    return r;
}

std::optional<Imagen> leer_imagen(const fs::path& ruta, std::string& error) {
    std::ifstream f(ruta);
    if (!f) {
        error = "cannot open " + ruta.string();
        return std::nullopt;
    }
    Imagen img;
    std::string l;
    int seccion = 0;
    while (std::getline(f, l)) {
        if (l == "glifos:") {
            seccion = 1;
            continue;
        }
        if (l == "colores:") {
            seccion = 2;
            continue;
        }
        if (l == "leyenda:") {
            seccion = 3;
            continue;
        }
        if (seccion == 1) {
            // The bar shows where a row ends even when its last cells are blank; it is not part of
            // the 80 glyphs.
            if (l.empty() || l.back() != '|') {
                error = "glyph row without closing '|'";
                return std::nullopt;
            }
            l.pop_back();
            img.glifos.push_back(l);
        } else if (seccion == 2) {
            img.colores.push_back(l);
        } else if (seccion == 3 && l.size() >= 3) {
            img.leyenda[l[0]] = l.substr(2);
        }
    }
    // comparar_con_imagen indexes both lists by screen row without a test, so missing or extra
    // rows have to stop here.
    if (img.glifos.size() != 25 || img.colores.size() != 25) {
        error = "picture must have 25 glyph rows and 25 colour rows";
        return std::nullopt;
    }
    return img;
}

}  // namespace

ConsolaPrueba::ConsolaPrueba() {
    consola::instalar(*this);
}

ConsolaPrueba::~ConsolaPrueba() = default;

void ConsolaPrueba::teclas(std::string_view bytes, long en) {
    // The cast keeps CP850 codes above 0x7F positive: ñ is queued as 0xA4, that is 164, not as a
    // negative number.
    for (char b : bytes) cola_.push_back({static_cast<unsigned char>(b), en});
}

void ConsolaPrueba::tecla(int codigo, long en) {
    cola_.push_back({codigo, en});
}

void ConsolaPrueba::extendida(int scan, long en) {
    // One extended key is two queue entries with the same instant: the flow reads it with two
    // leer_tecla calls, and teclas_pendientes counts two.
    cola_.push_back({pantalla::teclas::extendida, en});
    cola_.push_back({scan, en});
}

void ConsolaPrueba::linea(std::string_view utf8, long en) {
    teclas(texto::desde_utf8(utf8), en);
    enter(en);
}

void ConsolaPrueba::responder(int estado, std::string salida) {
    consola::Ejecucion e;
    e.estado = estado;
    e.salida = std::move(salida);
    respuestas_.push_back(std::move(e));
}

fs::path ConsolaPrueba::ruta(std::string_view dos) const {
    return *unidad_.resolver(dos);
}

void ConsolaPrueba::escribir(std::string_view dos, std::string_view bytes) {
    fs::path r = ruta(dos);
    fs::create_directories(r.parent_path());
    // The temporary stream is closed at the end of this statement, so the flow can read the file
    // at once.
    std::ofstream(r, std::ios::binary) << bytes;
}

std::optional<std::string> ConsolaPrueba::contenido(std::string_view dos) const {
    return unidad_.leer(dos, unidad_c::Modo::binario);
}

long ConsolaPrueba::total_esperado() const {
    // Adds the delays as asked for, which can exceed the time that passed, because a delay cut
    // short by Ctrl+C is recorded in full.
    long t = 0;
    for (int e : esperas_) t += e;
    return t;
}

// Only FinProceso becomes a result. SinTeclas passes through to the test, so a flow waiting for an
// unscripted key is not mistaken for one that returned.
std::optional<FinProceso> ConsolaPrueba::correr(const std::function<void()>& flujo) {
    try {
        flujo();
    } catch (const FinProceso& fin) {
        return fin;
    }
    return std::nullopt;
}

void ConsolaPrueba::volcar(const pantalla::Pantalla& pantalla) {
    // Each Cuadro holds its own copy of the screen, so later drawing leaves earlier ones
    // unchanged.
    cuadros_.push_back({pantalla, reloj_});
}

int ConsolaPrueba::leer_tecla() {
    if (cola_.empty()) throw SinTeclas{};
    Tecla t = cola_.front();
    cola_.pop_front();
    // Reading a key moves the clock forward to it, never back: at 200 ms, a key due at 500 sets
    // 500, while one due at 0 leaves 200.
    if (t.instante > reloj_) reloj_ = t.instante;
    return t.codigo;
}

ConsolaPrueba::Reloj::time_point ConsolaPrueba::ahora() {
    return Reloj::time_point(std::chrono::milliseconds(reloj_));
}

// A delay is waited in one step: to its end, or to the first Ctrl+C typed before it.
bool ConsolaPrueba::aguardar_hasta(Reloj::time_point fin) {
    long hasta =
        std::chrono::duration_cast<std::chrono::milliseconds>(fin.time_since_epoch()).count();
    // Recorded before the clock moves. At 1000 ms, with the end at 3000 and Ctrl+C due at 1500,
    // this stores 2000, the clock stops at 1500 and the result is false.
    esperas_.push_back(static_cast<int>(hasta - reloj_));
    for (const Tecla& t : cola_) {
        if (t.codigo == pantalla::teclas::ctrl_c && t.instante <= hasta) {
            // The key stays in the queue, where ctrl_c_en_cola still finds it. The max keeps the
            // clock in place when Ctrl+C was due earlier.
            reloj_ = std::max(reloj_, t.instante);
            return false;
        }
    }
    reloj_ = hasta;
    return true;
}

bool ConsolaPrueba::ctrl_c_en_cola() const {
    // Looks past other waiting keys, but a Ctrl+C scripted for a later instant does not count yet.
    return std::any_of(cola_.begin(), cola_.end(), [this](const Tecla& t) {
        return t.codigo == pantalla::teclas::ctrl_c && t.instante <= reloj_;
    });
}

consola::Ejecucion ConsolaPrueba::ejecutar(std::string_view linea) {
    ordenes_.push_back({std::string(linea), reloj_});
    if (respuestas_.empty()) return {};
    consola::Ejecucion r = std::move(respuestas_.front());
    respuestas_.pop_front();
    return r;
}

std::optional<consola::Ejecucion> ConsolaPrueba::ensayar(std::string_view linea) {
    ensayadas_.push_back({std::string(linea), reloj_});
    // Nothing means the interpreter cannot rehearse, whereas a default Ejecucion stands for a
    // rehearsal with no scripted answer left.
    if (!ensaya_) return std::nullopt;
    if (ensayos_.empty()) return consola::Ejecucion{};
    consola::Ejecucion r = std::move(ensayos_.front());
    ensayos_.pop_front();
    return r;
}

std::optional<std::string> ConsolaPrueba::leer_archivo(std::string_view ruta, unidad_c::Modo modo,
                                                       std::size_t maximo) {
    return unidad_.leer(ruta, modo, maximo);
}

bool ConsolaPrueba::crear_archivo(std::string_view ruta) {
    return unidad_.crear(ruta);
}

bool ConsolaPrueba::reemplazar_archivo(std::string_view ruta, std::string_view contenido) {
    return unidad_.reemplazar(ruta, contenido);
}

void ConsolaPrueba::terminar(int estado) {
    // The method must not return, so the exception unwinds the flow up to correr.
    throw FinProceso{estado, false};
}

void ConsolaPrueba::interrumpir() {
    throw FinProceso{130, true};
}

namespace {

std::string clave_atributo(const pantalla::Atributo& a) {
    return nombre_color(a.texto(), a.texto_propio) + " " + nombre_color(a.fondo(), a.fondo_propio);
}

// These 62 keys are given out in order of first appearance. '.' and '#' must stay out: they mark
// an unwritten cell and an attribute that found no key left.
const std::string claves = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

}  // namespace

// One pass fills two streams, because the glyph rows all come before the colour rows. leyenda
// finds the key of an attribute, and orden keeps the order of first use, which the map would lose.
std::string imagen(const pantalla::Pantalla& p) {
    std::map<std::string, char> leyenda;
    std::vector<std::string> orden;
    std::ostringstream glifos, colores;
    for (int y = 1; y <= pantalla::filas; ++y) {
        for (int x = 1; x <= pantalla::columnas; ++x) {
            const pantalla::Celda& c = p.celda(x, y);
            glifos << (c.conocida ? glifo(c.caracter) : " ");
            if (!c.conocida) {
                colores << '.';
                continue;
            }
            std::string k = clave_atributo(c.atributo);
            auto it = leyenda.find(k);
            if (it == leyenda.end()) {
                char clave = orden.size() < claves.size() ? claves[orden.size()] : '#';
                it = leyenda.emplace(k, clave).first;
                orden.push_back(k);
            }
            colores << it->second;
        }
        glifos << "|\n";
        colores << "\n";
    }
    std::ostringstream r;
    r << "glifos:\n" << glifos.str() << "colores:\n" << colores.str() << "leyenda:\n";
    for (const std::string& k : orden) r << leyenda[k] << ' ' << k << '\n';
    return r.str();
}

namespace {

// The screen a golden comparison saw, kept under the build directory for review; the source
// tree only ever holds the pictures a developer accepted.
fs::path escribir_actual(const pantalla::Pantalla& p, std::string_view nombre) {
    const fs::path dir = DURMAR_ACTUAL_DIR;
    fs::create_directories(dir);
    fs::path ruta = dir / (std::string(nombre) + ".actual.txt");
    std::ofstream(ruta) << imagen(p);
    return ruta;
}

}  // namespace

namespace {

::testing::AssertionResult comparar_con_imagen(const pantalla::Pantalla& p, const fs::path& ruta,
                                               std::string_view nombre) {
    std::string error;
    if (!fs::exists(ruta)) {
        return ::testing::AssertionFailure()
               << "no picture " << ruta << "; the screen was written to "
               << escribir_actual(p, nombre) << " for review";
    }
    auto esperada = leer_imagen(ruta, error);
    if (!esperada) return ::testing::AssertionFailure() << ruta << ": " << error;
    std::ostringstream diff;
    int diferentes = 0;
    for (int y = 1; y <= pantalla::filas; ++y) {
        auto gl = glifos_de_fila(esperada->glifos[static_cast<std::size_t>(y - 1)]);
        const std::string& co = esperada->colores[static_cast<std::size_t>(y - 1)];
        bool fila_distinta = false;
        std::ostringstream celdas;
        for (int x = 1; x <= pantalla::columnas; ++x) {
            auto i = static_cast<std::size_t>(x - 1);
            const pantalla::Celda& c = p.celda(x, y);
            std::string g = i < gl.size() ? gl[i] : "?";
            char k = i < co.size() ? co[i] : '?';
            std::string esperado_desc;
            bool igual = false;
            if (k == '.') {
                // For this key the glyph in the picture is ignored; only whether the cell was
                // written counts.
                igual = !c.conocida;
                esperado_desc = "never written";
            } else {
                std::string attr = esperada->leyenda.count(k) ? esperada->leyenda[k] : "?";
                // "7 0" becomes "7 on 0". A key missing from the legend gives "?", which has no
                // space: npos + 1 wraps to 0, so both halves read "?".
                esperado_desc = "'" + g + "' " + attr.substr(0, attr.find(' ')) + " on " +
                                attr.substr(attr.find(' ') + 1);
                igual = c.conocida && glifo(c.caracter) == g && clave_atributo(c.atributo) == attr;
            }
            if (!igual) {
                fila_distinta = true;
                // Counting goes on after the details stop: with 60 wrong cells, 40 are described
                // and the message still says 60.
                if (++diferentes <= 40)
                    celdas << "    (" << x << "," << y << "): expected " << esperado_desc
                           << ", got " << describir(c) << "\n";
            }
        }
        if (fila_distinta) {
            std::string actual;
            for (int x = 1; x <= pantalla::columnas; ++x)
                actual += p.celda(x, y).conocida ? glifo(p.celda(x, y).caracter) : " ";
            diff << "  row " << y << "\n    expected |"
                 << esperada->glifos[static_cast<std::size_t>(y - 1)] << "|\n    got      |"
                 << actual << "|\n"
                 << celdas.str();
        }
    }
    if (diferentes == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << diferentes << " cells differ from " << ruta << "\n"
           << diff.str() << "  (whole screen written to " << escribir_actual(p, nombre) << ")";
}

// Set by a developer who changed a screen on purpose, so that the pictures follow the code
// instead of being edited by hand; git shows what was accepted.
bool aceptando_pantallas() {
    const char* valor = std::getenv("DURMAR_ACEPTAR_PANTALLAS");
    return valor != nullptr && std::string_view(valor) == "1";
}

}  // namespace

::testing::AssertionResult igual_a_imagen(const pantalla::Pantalla& p, std::string_view nombre,
                                          const fs::path& carpeta) {
    const fs::path ruta = carpeta / (std::string(nombre) + ".txt");
    ::testing::AssertionResult resultado = comparar_con_imagen(p, ruta, nombre);
    // A picture that already matches is not rewritten. The comparison runs first, so a mismatch
    // leaves an .actual.txt file in accepting mode too.
    if (resultado || !aceptando_pantallas()) return resultado;
    std::ofstream golden(ruta, std::ios::binary | std::ios::trunc);
    golden << imagen(p);
    // Closing before the test brings out errors of the last buffered write; a failed open is
    // caught there as well.
    golden.close();
    if (!golden) return ::testing::AssertionFailure() << "cannot write " << ruta;
    std::cerr << "DURMAR_ACEPTAR_PANTALLAS: " << ruta << " rewritten\n";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult igual_a_imagen(const pantalla::Pantalla& p, std::string_view nombre) {
    return igual_a_imagen(p, nombre, DURMAR_GOLDEN_DIR);
}

std::string texto(const pantalla::Pantalla& p, int fila, int desde, int hasta) {
    std::string r;
    for (int x = desde; x <= hasta; ++x) r += glifo(p.celda(x, fila).caracter);
    return r;
}

::testing::AssertionResult hay(const pantalla::Pantalla& p, int x, int y, std::string_view utf8,
                               int color_texto, int color_fondo) {
    // One byte per cell makes the index a column offset: "año" is four UTF-8 bytes but three
    // cells. An empty text succeeds unchecked.
    std::string bytes = celdas_de(utf8);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        int cx = x + static_cast<int>(i);
        const pantalla::Celda& c = p.celda(cx, y);
        // Compares codes, not glyphs, so 0x00 does not pass for a space. A terminal's own colour
        // fails even if its number is the expected one.
        bool bien = c.conocida && c.caracter == static_cast<std::uint8_t>(bytes[i]) &&
                    !c.atributo.texto_propio && !c.atributo.fondo_propio &&
                    c.atributo.texto() == color_texto && c.atributo.fondo() == color_fondo;
        if (!bien)
            return ::testing::AssertionFailure()
                   << "at (" << cx << "," << y << ") of \"" << utf8 << "\": expected '"
                   << glifo(static_cast<std::uint8_t>(bytes[i])) << "' " << color_texto << " on "
                   << color_fondo << ", got " << describir(c) << "; row reads |" << texto(p, y)
                   << "|";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace prueba
