/*
 * Tests a drive C: that lives in an ordinary folder: how DOS names are found in it, what may be
 * written, where its root comes from and how text is read. Most tests prepare a temporary folder
 * with the standard library, act on it through a UnidadC, and then look at the disk directly, so
 * the result does not rest on the class's own word. Obstacles and links are made before the call
 * that must cope with them. Steps that change the user or the limits of the process run in a
 * forked child, which reports back through its exit status.
 */
#include "unidad_c/linux/unidad_c.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "carpeta_temporal.hpp"
#include "casos.hpp"

namespace {

namespace fs = std::filesystem;

class Unidad : public ::testing::Test {
  protected:
    // Reads straight from the disk, not through UnidadC, and without translating anything. A file
    // that cannot be opened gives an empty string.
    static std::string leer(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    prueba::CarpetaTemporal carpeta{"durmar-unidad"};
    // Must stay declared after `carpeta`: members are initialised in order of declaration, and
    // this one reads the path of the other.
    fs::path raiz = carpeta.ruta();
};

TEST_F(Unidad, LosNombresSeEncuentranSinMirarMayusculasYLaCarpetaWindowsSeCrea) {
    unidad_c::UnidadC c(raiz);
    fs::create_directories(raiz / "WINNT" / "Web");
    // The names on disk differ in case from the path asked for at every level, folders and file
    // alike.
    std::ofstream(raiz / "WINNT" / "Web" / "Eclipse.JPG") << "x";
    EXPECT_TRUE(c.leer("c:/winnt/web/eclipse.jpg", unidad_c::Modo::binario));
    EXPECT_TRUE(fs::is_directory(raiz / "windows"));
    // Another drive letter and a path that climbs above the root both resolve to nothing.
    EXPECT_FALSE(c.resolver("d:/otra.txt"));
    EXPECT_FALSE(c.resolver("c:/../fuera"));
}

TEST_F(Unidad, ReemplazarEscribeTodoElArchivoYNoDejaTemporales) {
    unidad_c::UnidadC c(raiz);
    // The old content is longer than the new one, so a write that did not cut the file would leave
    // "2 y algo mas". The upper-case name matters too: a second file called durmar.cnf would raise
    // the count below to 3.
    std::ofstream(raiz / "DURMAR.CNF") << "1 y algo mas";
    ASSERT_TRUE(c.reemplazar("C:/durmar.cnf", "2"));
    EXPECT_EQ(leer(raiz / "DURMAR.CNF"), "2");
    int archivos = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(raiz)) ++archivos;
    EXPECT_EQ(archivos, 2);  // the file and the windows folder
}

TEST_F(Unidad, ReemplazarUnEnlaceCambiaSuDestinoYDejaElEnlace) {
    unidad_c::UnidadC c(raiz);
    std::ofstream(raiz / "real.cnf") << "1";
    fs::create_symlink(raiz / "real.cnf", raiz / "durmar.cnf");
    ASSERT_TRUE(c.reemplazar("C:/durmar.cnf", "2"));
    // Renaming a new file over the link itself would leave a regular file here and the old "1" in
    // real.cnf.
    EXPECT_TRUE(fs::is_symlink(raiz / "durmar.cnf"));
    EXPECT_EQ(leer(raiz / "real.cnf"), "2");
}

TEST_F(Unidad, UnaCarpetaEnLugarDelArchivoNoSeReemplaza) {
    unidad_c::UnidadC c(raiz);
    fs::create_directory(raiz / "durmar.cnf");
    EXPECT_FALSE(c.reemplazar("C:/durmar.cnf", "2"));
    EXPECT_TRUE(fs::is_directory(raiz / "durmar.cnf"));
}

// Runs `guardar` as a user without privileges, who owns `raiz` and what lies in it: in this
// process when it is one already, in a child that gives up root otherwise (root may write any
// file). True when `guardar` returned true there.
bool sin_privilegios(const fs::path& raiz, const std::function<bool()>& guardar) {
    if (::geteuid() != 0) return guardar();
    const passwd* nadie = ::getpwnam("nobody");  // Debian's nobody, 65534, when it is missing
    const uid_t uid = nadie != nullptr ? nadie->pw_uid : 65534;
    const gid_t gid = nadie != nullptr ? nadie->pw_gid : 65534;
    // The user needs to own the folder as well, so that a refusal comes from the file's own mode
    // and not from a folder where nothing can be created. A missing entry is no failure, since the
    // windows folder may not exist yet.
    for (const fs::path& p : {raiz, raiz / "windows", raiz / "durmar.cnf"})
        if (::lchown(p.c_str(), uid, gid) != 0 && errno != ENOENT) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The order counts: groups and group id go first, because once the user id is given up the
        // process may no longer change them. The last check makes sure that root cannot be taken
        // back.
        const bool cedido = ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
                            ::setresuid(uid, uid, uid) == 0 && ::geteuid() == uid &&
                            ::setuid(0) != 0;
        ::_exit(!cedido ? 2 : guardar() ? 0 : 1);
    }
    int estado = 0;
    return pid > 0 && ::waitpid(pid, &estado, 0) == pid && WIFEXITED(estado) &&
           WEXITSTATUS(estado) == 0;
}

TEST_F(Unidad, UnArchivoQueNoSePuedeEscribirSeQuedaComoEstaba) {
    std::ofstream(raiz / "durmar.cnf") << "1";
    fs::permissions(raiz / "durmar.cnf", fs::perms::owner_read);
    EXPECT_TRUE(sin_privilegios(raiz, [this] {
        // Built inside the function so that the drive is also opened by the user without
        // privileges. The result is negated: true means that the replacement was refused.
        unidad_c::UnidadC c(raiz);
        return !c.reemplazar("C:/durmar.cnf", "2");
    }));
    EXPECT_EQ(leer(raiz / "durmar.cnf"), "1");
}

// What stands in the way of a file: made under the drive, or by a link inside it pointing
// elsewhere in the drive. Each comes back as its kind, so that a test sees it untouched.
struct Estorbo {
    const char* nombre;
    std::function<bool(const fs::path&)> hacer;  // false: this user cannot make one
    // The kind that must still be found at that path after every attempt to write.
    fs::file_type tipo;
};

const Estorbo estorbos[] = {
    {"a directory", [](const fs::path& p) { return fs::create_directory(p); },
     fs::file_type::directory},
    {"a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
     fs::file_type::fifo},
    {"a socket",
     [](const fs::path& p) {
         int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un a{};
         a.sun_family = AF_UNIX;
         // copy() adds no terminator; the zeroed structure and the byte kept back at the end
         // provide it.
         p.string().copy(a.sun_path, sizeof a.sun_path - 1);
         bool hecho = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
         ::close(s);
         // Closing the descriptor does not remove the name that bind made, so the socket stays in
         // the folder as an obstacle.
         return hecho;
     },
     fs::file_type::socket},
    {"a device like /dev/zero",
     [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0; },
     fs::file_type::character},
};

// A regression that blocks in open (a FIFO with no reader) fails the test instead of hanging it.
class Plazo {
  public:
    // Unless something handles it, SIGALRM ends the whole process, not just the test under way.
    Plazo() { ::alarm(10); }
    ~Plazo() { ::alarm(0); }
};

TEST_F(Unidad, NadaQueNoSeaUnArchivoNormalSeReemplazaNiSeCreaNiAbreParaEscribir) {
    // One alarm covers all eight rounds: four obstacles, each met directly and behind a link.
    Plazo plazo;
    for (const Estorbo& e : estorbos) {
        for (bool por_enlace : {false, true}) {
            // Met directly, the obstacle itself is called durmar.cnf; otherwise it is called cosa
            // and durmar.cnf is a link to it.
            fs::path cosa = raiz / (por_enlace ? "cosa" : "durmar.cnf");
            // Clears what the previous round left; a path that does not exist is no error, and a
            // link is removed without touching its target.
            fs::remove_all(raiz / "cosa");
            fs::remove_all(raiz / "durmar.cnf");
            if (!e.hacer(cosa)) {
                // Making a device needs privileges, so an ordinary user skips that round, while
                // for root the failure counts.
                EXPECT_NE(::geteuid(), 0u) << "root could not make " << e.nombre;
                continue;
            }
            if (por_enlace) fs::create_symlink("cosa", raiz / "durmar.cnf");
            unidad_c::UnidadC c(raiz);
            SCOPED_TRACE(std::string(e.nombre) + (por_enlace ? " behind a link" : ""));
            EXPECT_FALSE(c.crear("C:/durmar.cnf"));
            EXPECT_FALSE(c.leer("C:/durmar.cnf", unidad_c::Modo::binario));
            EXPECT_FALSE(c.reemplazar("C:/durmar.cnf", "2"));
            EXPECT_NE(c.error(), 0);
            EXPECT_EQ(fs::symlink_status(cosa).type(), e.tipo);
            std::vector<fs::path> quedan;
            for (const auto& x : fs::directory_iterator(raiz)) quedan.push_back(x.path());
            // The windows folder and durmar.cnf make 2, and cosa makes 3 when there is a link; one
            // more would be a leftover.
            EXPECT_EQ(quedan.size(), por_enlace ? 3u : 2u) << "a temporary file was left";
            if (e.tipo == fs::file_type::character) {
                struct stat st {};
                ::stat(cosa.c_str(), &st);
                // The kind alone would not tell this device from another one put in its place.
                EXPECT_EQ(st.st_rdev, makedev(1, 5));
            }
        }
    }
}

TEST_F(Unidad, UnEnlaceQueSaleDeLaUnidadNoSeSigueAlEscribir) {
    prueba::CarpetaTemporal afuera("durmar-fuera");
    const fs::path& fuera = afuera.ruta();
    std::ofstream(fuera / "passwd") << "root:x:0:0";
    // Two ways out of the drive: here the file itself is a link, and below a folder in the middle
    // of the path is one.
    fs::create_symlink(fuera / "passwd", raiz / "durmar.cnf");
    fs::create_directory(raiz / "windows");
    fs::create_directory_symlink(fuera, raiz / "windows" / "fuera");
    unidad_c::UnidadC c(raiz);
    EXPECT_FALSE(c.reemplazar("C:/durmar.cnf", "2"));
    EXPECT_FALSE(c.crear("C:/durmar.cnf"));
    EXPECT_FALSE(c.crear("C:/windows/fuera/mvxcred.kry"));
    EXPECT_FALSE(c.reemplazar("C:/windows/fuera/mvxcred.kry", "x"));
    EXPECT_EQ(leer(fuera / "passwd"), "root:x:0:0");
    EXPECT_FALSE(fs::exists(fuera / "mvxcred.kry"));
    // Only passwd may be there, so no temporary file was left outside either. The `{}` is the end
    // iterator.
    EXPECT_EQ(std::distance(fs::directory_iterator(fuera), {}), 1);
}

TEST_F(Unidad, UnEnlaceRotoDentroDeLaUnidadCreaSuDestino) {
    fs::create_directory(raiz / "datos");
    fs::create_symlink("datos/real.cnf", raiz / "durmar.cnf");
    // A relative link is resolved from the folder that holds it. From the root this target falls
    // outside the drive; the same text used below from inside windows leads to datos/marca within
    // it.
    fs::create_symlink("../datos/marca", raiz / "windows");
    unidad_c::UnidadC c(raiz);
    ASSERT_TRUE(c.reemplazar("C:/durmar.cnf", "1"));
    EXPECT_TRUE(fs::is_symlink(raiz / "durmar.cnf"));
    EXPECT_EQ(leer(raiz / "datos" / "real.cnf"), "1");
    // Removes the link, not a target, and makes room for a real folder; `c` is kept and has to
    // work with the change.
    fs::remove(raiz / "windows");
    fs::create_directory(raiz / "windows");
    fs::create_symlink("../datos/marca", raiz / "windows" / "mvxcred.kry");
    ASSERT_TRUE(c.crear("C:/windows/mvxcred.kry"));
    // symlink_status does not follow links, so marca must itself be the new regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(raiz / "datos" / "marca")));
}

TEST_F(Unidad, ReemplazarGuardaElModoYElDuenioDelOriginal) {
    std::ofstream(raiz / "durmar.cnf") << "1";
    fs::permissions(raiz / "durmar.cnf", fs::perms::owner_read | fs::perms::owner_write);
    bool root = ::geteuid() == 0;
    if (root) {
        // Only root may give a file away. With these ids, a replacement that merely belonged to
        // its writer would show up as 0 and 0.
        ASSERT_EQ(::chown((raiz / "durmar.cnf").c_str(), 4321, 4322), 0);
    }
    unidad_c::UnidadC c(raiz);
    ASSERT_TRUE(c.reemplazar("C:/durmar.cnf", "2"));
    struct stat st {};
    ASSERT_EQ(::stat((raiz / "durmar.cnf").c_str(), &st), 0);
    EXPECT_EQ(leer(raiz / "durmar.cnf"), "2");
    // The mask drops the file type and keeps the permissions together with the setuid, setgid and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, root ? 4321u : ::geteuid());
    EXPECT_EQ(st.st_gid, root ? 4322u : ::getegid());
}

// The twin of a hard link may lie anywhere; it keeps the old content, never a half-written one.
TEST_F(Unidad, ReemplazarSeparaUnEnlaceDuroSinTocarASuGemelo) {
    std::ofstream(raiz / "gemelo") << "1";
    // Both names share one inode, so writing in place would change gemelo as well; the new content
    // has to arrive in a new file.
    fs::create_hard_link(raiz / "gemelo", raiz / "durmar.cnf");
    unidad_c::UnidadC c(raiz);
    ASSERT_TRUE(c.reemplazar("C:/durmar.cnf", "2"));
    EXPECT_EQ(leer(raiz / "durmar.cnf"), "2");
    EXPECT_EQ(leer(raiz / "gemelo"), "1");
}

// Runs `prueba` in a child process and gives its exit status (for a change of limits or user
// that must not outlive the test).
int en_un_hijo(const std::function<int()>& prueba) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(prueba());
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    // A death by signal becomes 100 plus its number, 109 for SIGKILL for example, clear of the
    // small codes that the functions passed here return.
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 100 + WTERMSIG(estado);
}

TEST_F(Unidad, SinDescriptoresLibresElFalloLoDiceYNoPareceUnArchivoAusente) {
    std::ofstream(raiz / "durmar.cnf") << "1";
    unidad_c::UnidadC c(raiz);
    ASSERT_TRUE(c.leer("c:/durmar.cnf", unidad_c::Modo::texto));
    int estado = en_un_hijo([&c] {
        // dup gives the lowest free number, so every one below it is taken. With 0, 1 and 2 open,
        // `libre` is 3, and a limit of 3 allows just those three: the next open fails with EMFILE.
        int libre = ::dup(0);
        ::close(libre);
        rlimit l{static_cast<rlim_t>(libre), static_cast<rlim_t>(libre)};
        // Each step has its own code, so the exit status tells which one failed; 10 is for the
        // preparation.
        if (::setrlimit(RLIMIT_NOFILE, &l) != 0) return 10;
        if (c.leer("c:/durmar.cnf", unidad_c::Modo::texto) || c.error() != EMFILE) return 1;
        // This spelling does not match the name on disk, so finding the file takes more than
        // opening the path as given; that way must report EMFILE too.
        if (c.leer("c:/DURMAR.CNF", unidad_c::Modo::texto) || c.error() != EMFILE) return 2;
        if (c.reemplazar("c:/durmar.cnf", "2") || c.error() != EMFILE) return 3;
        if (c.crear("c:/windows/mvxcred.kry") || c.error() != EMFILE) return 4;
        return 0;
    });
    EXPECT_EQ(estado, 0);
    EXPECT_EQ(leer(raiz / "durmar.cnf"), "1");
}

// Restores an environment variable as it was when the test ends.
class Variable {
  public:
    explicit Variable(const char* nombre) : nombre_(nombre) {
        // The value is copied because the pointer from getenv need not survive the changes made to
        // the environment afterwards.
        if (const char* v = std::getenv(nombre)) antes_ = v;
        ::unsetenv(nombre);
    }
    ~Variable() {
        if (antes_) ::setenv(nombre_, antes_->c_str(), 1);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* nombre_;
    std::optional<std::string> antes_;
};

TEST(RaizDeLaUnidad, SinHomeNiXdgLaCasaVieneDeLaBaseDeUsuarios) {
    Variable propia("DURMAR_DRIVE_C"), xdg("XDG_DATA_HOME"), home("HOME");
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(unidad_c::UnidadC::raiz_del_entorno(),
              fs::path(pw->pw_dir) / ".local" / "share" / "durmar" / "c");
    // Only root can turn into the unknown user needed by the rest of the test.
    if (::geteuid() != 0) return;
    // A user the password database does not know has no home at all: no drive, and nothing
    // on a drive without a root is ever found or written (least of all under the working
    // directory).
    int estado = en_un_hijo([] {
        // The number must be missing from the password database, or the check would prove nothing;
        // 10 tells that apart from a wrong answer.
        if (::setuid(54321) != 0 || ::getpwuid(54321) != nullptr) return 10;
        if (!unidad_c::UnidadC::raiz_del_entorno().empty()) return 1;
        unidad_c::UnidadC sin_raiz({});
        return sin_raiz.resolver("c:/durmar.cnf") || sin_raiz.crear("c:/durmar.cnf") ? 2 : 0;
    });
    EXPECT_EQ(estado, 0);
}

struct Entorno {
    const char* nombre;
    const char* xdg;   // nullptr: unset
    const char* home;  // nullptr: unset
    const char* raiz;  // under the home of the password database when it starts with "~"
};

class RaizSegunElEntorno : public ::testing::TestWithParam<Entorno> {};

// A relative path would put drive C: under whatever the working directory is.
TEST_P(RaizSegunElEntorno, SoloValenLasRutasAbsolutas) {
    const Entorno& e = GetParam();
    Variable propia("DURMAR_DRIVE_C"), xdg("XDG_DATA_HOME"), home("HOME");
    // Set after the three variables have been cleared, so that nothing inherited from whoever runs
    // the tests decides the result.
    if (e.xdg) ::setenv("XDG_DATA_HOME", e.xdg, 1);
    if (e.home) ::setenv("HOME", e.home, 1);
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    std::string raiz = e.raiz;
    // With a home of /root, "~/.local/share/durmar/c" becomes "/root/.local/share/durmar/c".
    if (raiz.starts_with('~')) raiz = pw->pw_dir + raiz.substr(1);
    EXPECT_EQ(unidad_c::UnidadC::raiz_del_entorno(), fs::path(raiz));
}

// The cases go down the order of preference: an absolute XDG_DATA_HOME wins, a relative one gives
// way to HOME, and a relative HOME gives way to the password database.
INSTANTIATE_TEST_SUITE_P(
    RaizDeLaUnidad, RaizSegunElEntorno,
    ::testing::Values(
        Entorno{"XdgAbsoluto", "/datos", "/casa", "/datos/durmar/c"},
        Entorno{"XdgRelativoSeIgnora", "datos", "/casa", "/casa/.local/share/durmar/c"},
        Entorno{"HomeAbsoluto", nullptr, "/casa", "/casa/.local/share/durmar/c"},
        Entorno{"HomeRelativoVaALaBaseDeUsuarios", nullptr, "casa", "~/.local/share/durmar/c"},
        Entorno{"AmbosRelativos", "./datos", "casa", "~/.local/share/durmar/c"}),
    prueba::por_nombre);

TEST(LectorDos, ElModoTextoQuitaRetornosParaEnCtrlZYGuardaComoMuchoLoPedido) {
    struct Caso {
        unidad_c::Modo modo;
        std::size_t maximo;
        std::vector<std::string> trozos;
        std::string texto;
        bool quiere_mas;
    };
    // In the third case the carriage returns do not count towards the limit of 3: the first piece
    // leaves "ab", the second adds "c", and the rest is dropped. The binary text is split in two
    // literals because "\x1Ab" would be read as one longer hexadecimal escape.
    const Caso casos[] = {
        {unidad_c::Modo::texto, 100, {"a\r\nb", "\rc"}, "a\nbc", true},
        {unidad_c::Modo::texto, 100, {"ab\x1A", "cd"}, "ab", false},
        {unidad_c::Modo::texto, 3, {"\r\r\ra\rb", "\rcdef"}, "abc", false},
        {unidad_c::Modo::binario,
         100,
         {"a\r\x1A", "b"},
         "a\r\x1A"
         "b",
         true},
        {unidad_c::Modo::binario, 0, {"xyz"}, "", false},
    };
    for (const Caso& c : casos) {
        unidad_c::LectorDos lector(c.modo, c.maximo);
        bool quiere = true;
        // Pieces keep coming even after the reader has said that it wants no more: "cd" after the
        // Ctrl-Z must add nothing. Only the last answer is compared.
        for (const std::string& t : c.trozos) quiere = lector.tomar(t);
        EXPECT_EQ(lector.texto(), c.texto);
        EXPECT_EQ(quiere, c.quiere_mas) << c.texto;
    }
}

TEST_F(Unidad, UnaLecturaLimitadaDaLosPrimerosCaracteresDeUnArchivoGrande) {
    unidad_c::UnidadC c(raiz);
    std::string grande;
    for (int i = 0; i < 100000; ++i) grande += "\r\n";
    grande += "fin";
    std::ofstream(raiz / "grande.txt", std::ios::binary) << grande;
    // The limit counts characters kept, not bytes read: these four line feeds take eight bytes of
    // the file.
    EXPECT_EQ(c.leer("c:/grande.txt", unidad_c::Modo::texto, 4), std::string(4, '\n'));
    // Of the 200003 bytes, text mode drops 100000 carriage returns.
    EXPECT_EQ(c.leer("c:/grande.txt", unidad_c::Modo::texto)->size(), 100003u);
    // A limit of zero gives an empty text, which is not the same as the missing value of a failed
    // read.
    EXPECT_EQ(c.leer("c:/grande.txt", unidad_c::Modo::binario, 0), "");
}

}  // namespace
