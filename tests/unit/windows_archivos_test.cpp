// The Windows backend's files, run here against a model of a Windows disk: where a save lands
// for an administrator and for a standard user, what a later run reads back, and when a save
// has failed.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "casos.hpp"
#include "consola_windows/archivos.hpp"

namespace {

using consola_windows::Archivos;
using unidad_c::Modo;

const std::wstring local = L"c:\\users\\ana\\appdata\\local";
const std::wstring propia = local + L"\\durmar";

// As Windows names files: letter case and the two separators make no difference.
std::wstring normal(std::wstring ruta) {
    for (wchar_t& c : ruta) {
        if (c == L'/') c = L'\\';
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return ruta;
}

std::wstring carpeta_de(const std::wstring& ruta) {
    return ruta.substr(0, ruta.find_last_of(L'\\'));
}

// Files are created only in a folder the user may write; C:\ and C:\Windows are there, and
// writable only by an elevated administrator, as on Windows 7 and later.
class DiscoModelo final : public consola_windows::LlamadasDeArchivos {
  public:
    explicit DiscoModelo(bool administrador) {
        escribibles_ = {local};
        if (administrador) escribibles_.insert({L"c:", L"c:\\windows"});
    }

    std::map<std::wstring, std::string> archivos;
    std::set<std::wstring> carpetas{L"c:", L"c:\\windows", local};
    std::set<std::wstring> ilegibles;        // present, but the user may not open them
    std::set<std::wstring> de_solo_lectura;  // present, and may not be replaced
    std::optional<std::wstring> carpeta_local_ = local;

    void sin_escritura(const std::wstring& carpeta) { escribibles_.erase(carpeta); }

    std::optional<std::string> leer(const std::wstring& ruta, Modo modo,
                                    std::size_t maximo) override {
        auto a = archivos.find(normal(ruta));
        if (a == archivos.end() || ilegibles.contains(a->first)) return std::nullopt;
        unidad_c::LectorDos lector(modo, maximo);
        lector.tomar(a->second);
        return lector.texto();
    }
    bool crear(const std::wstring& ruta) override { return escribir(ruta, ""); }
    bool reemplazar(const std::wstring& ruta, std::string_view contenido) override {
        return escribir(ruta, contenido);
    }
    std::optional<std::wstring> carpeta_local() override { return carpeta_local_; }
    bool crear_carpeta(const std::wstring& ruta) override {
        std::wstring r = normal(ruta);
        if (carpetas.contains(r)) return true;
        if (!escribibles_.contains(carpeta_de(r))) return false;
        carpetas.insert(r);
        escribibles_.insert(r);
        return true;
    }

  private:
    bool escribir(const std::wstring& ruta, std::string_view contenido) {
        std::wstring r = normal(ruta);
        if (!escribibles_.contains(carpeta_de(r)) || de_solo_lectura.contains(r)) return false;
        archivos[r] = contenido;
        return true;
    }

    std::set<std::wstring> escribibles_;
};

struct CasoDeGuardado {
    const char* nombre;
    bool administrador;
    void (*preparar)(DiscoModelo&);
    bool guardado;
    std::optional<std::string> en_la_fija;    // what C:\durmar.cnf holds afterwards
    std::optional<std::string> en_la_propia;  // what the user's copy holds afterwards
    std::optional<std::string> leido;         // what the next run reads back at the fixed path
};

class Guardado : public ::testing::TestWithParam<CasoDeGuardado> {};

TEST_P(Guardado, LlegaDondeSeLeeLuego) {
    const CasoDeGuardado& caso = GetParam();
    DiscoModelo disco(caso.administrador);
    if (caso.preparar != nullptr) caso.preparar(disco);
    Archivos archivos(disco);

    EXPECT_EQ(archivos.reemplazar("C:/durmar.cnf", "2"), caso.guardado);

    auto en = [&](const std::wstring& ruta) -> std::optional<std::string> {
        auto a = disco.archivos.find(ruta);
        if (a == disco.archivos.end()) return std::nullopt;
        return a->second;
    };
    EXPECT_EQ(en(L"c:\\durmar.cnf"), caso.en_la_fija);
    EXPECT_EQ(en(propia + L"\\durmar.cnf"), caso.en_la_propia);
    EXPECT_EQ(archivos.leer("c:/durmar.cnf", Modo::texto, 1), caso.leido);
    // The user's folder is made only when the save needs it.
    EXPECT_EQ(disco.carpetas.contains(propia), caso.en_la_propia.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Archivos, Guardado,
    ::testing::Values(
        CasoDeGuardado{"administrador_en_la_ruta_fija", true, nullptr, true, "2", std::nullopt,
                       "2"},
        CasoDeGuardado{"usuario_estandar_en_su_carpeta", false, nullptr, true, std::nullopt, "2",
                       "2"},
        CasoDeGuardado{"usuario_estandar_reemplaza_su_copia", false,
                       [](DiscoModelo& d) {
                           d.crear_carpeta(propia);
                           d.archivos[propia + L"\\durmar.cnf"] = "1";
                       },
                       true, std::nullopt, "2", "2"},
        // Where the fixed file cannot even be read, the copy is what a later run finds.
        CasoDeGuardado{"fija_ilegible_guarda_en_su_carpeta", false,
                       [](DiscoModelo& d) {
                           d.archivos[L"c:\\durmar.cnf"] = "x";
                           d.ilegibles.insert(L"c:\\durmar.cnf");
                       },
                       true, "x", "2", "2"},
        // A file that can be read but not replaced would hide the copy from every later run:
        // the save has failed, and says so.
        CasoDeGuardado{"fija_legible_que_no_se_puede_reemplazar", false,
                       [](DiscoModelo& d) {
                           d.archivos[L"c:\\durmar.cnf"] = "x";
                           d.de_solo_lectura.insert(L"c:\\durmar.cnf");
                       },
                       false, "x", std::nullopt, "x"},
        CasoDeGuardado{"sin_carpeta_local", false, [](DiscoModelo& d) { d.carpeta_local_.reset(); },
                       false, std::nullopt, std::nullopt, std::nullopt},
        CasoDeGuardado{"carpeta_local_sin_escritura", false,
                       [](DiscoModelo& d) { d.sin_escritura(local); }, false, std::nullopt,
                       std::nullopt, std::nullopt},
        CasoDeGuardado{"su_copia_de_solo_lectura", false,
                       [](DiscoModelo& d) {
                           d.crear_carpeta(propia);
                           d.archivos[propia + L"\\durmar.cnf"] = "1";
                           d.de_solo_lectura.insert(propia + L"\\durmar.cnf");
                       },
                       false, std::nullopt, "1", "1"}),
    prueba::por_nombre);

// The fixed path first, the user's copy after it, by the path's last name whatever its
// separators.
TEST(Archivos, LaRutaFijaSeLeeAntesQueLaCopiaPropia) {
    DiscoModelo disco(false);
    Archivos archivos(disco);
    disco.archivos[propia + L"\\mvxper.key"] = "Ana";
    EXPECT_EQ(archivos.leer("c:/windows/MVXPER.KEY", Modo::texto, 149), "Ana");
    EXPECT_EQ(archivos.leer("c:\\windows\\MVXPER.KEY", Modo::texto, 149), "Ana");
    disco.archivos[L"c:\\windows\\mvxper.key"] = "Luis";
    EXPECT_EQ(archivos.leer("c:/windows/MVXPER.KEY", Modo::texto, 149), "Luis");
    EXPECT_EQ(archivos.leer("c:/windows/otro.key", Modo::texto, 149), std::nullopt);
}

// The credits marker of a standard user: created in their folder, found there by the next run;
// where neither place takes it, it stays missing.
TEST(Archivos, LaMarcaDeUnUsuarioEstandar) {
    DiscoModelo disco(false);
    Archivos archivos(disco);
    EXPECT_EQ(archivos.leer("c:/windows/mvxcred.kry", Modo::texto, 0), std::nullopt);
    EXPECT_TRUE(archivos.crear("c:/windows/mvxcred.kry"));
    EXPECT_EQ(disco.archivos.count(L"c:\\windows\\mvxcred.kry"), 0U);
    EXPECT_EQ(archivos.leer("c:/windows/mvxcred.kry", Modo::texto, 0), "");

    DiscoModelo sin_carpeta(false);
    sin_carpeta.sin_escritura(local);
    Archivos otros(sin_carpeta);
    EXPECT_FALSE(otros.crear("c:/windows/mvxcred.kry"));
    EXPECT_EQ(otros.leer("c:/windows/mvxcred.kry", Modo::texto, 0), std::nullopt);
}

}  // namespace
