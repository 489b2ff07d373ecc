// The real console on Linux: a terminal drawn by our own renderer, keys decoded from what the
// terminal sends, commands through the interpreter, and drive C: as a directory.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "consola/cola_de_teclas.hpp"
#include "consola/linux/interprete.hpp"
#include "consola/linux/renderizador.hpp"
#include "consola/linux/teclado.hpp"
#include "consola/linux/terminal.hpp"
#include "consola/sistema.hpp"
#include "descriptores/descriptores.hpp"
#include "linea_de_ordenes/linea_de_ordenes.hpp"
#include "pantalla/teclas.hpp"
#include "texto/linux/juego_de_caracteres.hpp"
#include "unidad_c/linux/unidad_c.hpp"

namespace consola {

namespace teclas = pantalla::teclas;

using linea_de_ordenes::escribir_error;
using pantalla::Pantalla;
using pantalla::Tecla;
using texto::JuegoDeCaracteres;
using unidad_c::Modo;
using unidad_c::UnidadC;

using descriptores::sin_descriptores;

namespace {

using Reloj = std::chrono::steady_clock;

class Linux final : public Plataforma {
  public:
    explicit Linux(std::filesystem::path raiz)
        : juego_(JuegoDeCaracteres::del_proceso()),
          terminal_(STDIN_FILENO, STDOUT_FILENO),
          renderizador_(profundidad_de(std::getenv("TERM"), std::getenv("COLORTERM")),
                        terminal_.tamano(), juego_),
          teclado_(juego_),
          unidad_(std::move(raiz)) {}

    // A pending change of size is taken first, so that the picture is composed for the terminal as
    // it is now and not for its former size.
    void volcar(const Pantalla& pantalla) override {
        if (terminal_.tomar_cambio_de_tamano()) renderizador_.redimensionar(terminal_.tamano());
        terminal_.escribir(renderizador_.volcar(pantalla));
    }

    // One wait may end with no key (a resize, a signal, an ESC still undecided), hence the loop.
    // An extended key takes two calls: the first gives 0, the second its scan code without
    // waiting.
    int leer_tecla() override {
        while (cola_.vacia()) atender(std::nullopt);
        return cola_.siguiente();
    }

    // Waits once and may return false early, after a key or a resize; delay() then looks for a
    // Ctrl+C in the queue and calls again with the same deadline.
    bool aguardar_hasta(Reloj::time_point fin) override {
        if (Reloj::now() >= fin) return true;
        atender(fin);
        return Reloj::now() >= fin;
    }

    bool ctrl_c_en_cola() const override { return cola_.hay_ctrl_c(); }

    Ejecucion ejecutar(std::string_view linea) override {
        Vigia v = vigia();
        return tras_la_corrida(ejecutar_con(interprete_del_entorno(), linea, &v));
    }

    std::optional<Ejecucion> ensayar(std::string_view linea) override {
        const std::string interprete = interprete_del_entorno();
        if (clase_de(interprete) != comandos::canal::Clase::ensaya) return std::nullopt;
        Vigia v = vigia();
        return tras_la_corrida(ensayar_con(interprete, linea, &v));
    }

    // A file that could not be opened for want of descriptors is neither absent nor out of
    // reach: the run cannot go on.
    std::optional<std::string> leer_archivo(std::string_view ruta, Modo modo,
                                            std::size_t maximo) override {
        auto texto = unidad_.leer(ruta, modo, maximo);
        // Must follow the failed call directly, as it judges by the error unidad_ holds from it.
        if (!texto) comprobar_descriptores();
        return texto;
    }
    bool crear_archivo(std::string_view ruta) override {
        return unidad_.crear(ruta) || comprobar_descriptores();
    }
    bool reemplazar_archivo(std::string_view ruta, std::string_view contenido) override {
        return unidad_.reemplazar(ruta, contenido) || comprobar_descriptores();
    }

    // The microseconds stay below 1000000, so they stir only the low 20 bits of the seconds: 1000
    // s and 5 us give 1005. Two starts within one second thus get different seeds unless the
    // microsecond is the same too.
    unsigned semilla() override {
        auto t = std::chrono::system_clock::now().time_since_epoch();
        auto segundos = std::chrono::duration_cast<std::chrono::seconds>(t).count();
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(t).count() % 1000000;
        return static_cast<unsigned>(segundos) ^ static_cast<unsigned>(micros);
    }

    // 9009 becomes 49, the status a POSIX parent would see. Codes that share their low byte, such
    // as 1 and 257, cannot be told apart.
    int estado_de(int codigo_windows) const override { return codigo_windows & 0xFF; }

    [[noreturn]] void terminar(int estado) override { terminal_.salir(estado); }
    [[noreturn]] void interrumpir() override { terminal_.morir_por(SIGINT); }

  private:
    // Keys typed while a command runs are queued as at any other time; a Ctrl+C among them
    // ends the command and the program.
    Vigia vigia() {
        return {STDIN_FILENO, [this](std::string_view bytes) {
                    std::vector<Tecla> nuevas = teclado_.alimentar(bytes);
                    limite_esc_ = Reloj::now() + Teclado::espera_esc;
                    encolar(nuevas);
                    return std::find(nuevas.begin(), nuevas.end(), Tecla{teclas::ctrl_c, false}) !=
                           nuevas.end();
                }};
    }

    Ejecucion tras_la_corrida(Corrida corrida) {
        if (corrida.fin == Corrida::Fin::interrumpida) interrumpir();
        if (corrida.fin == Corrida::Fin::sin_descriptores) terminal_.faltan_descriptores();
        corrida.ejecucion.simulada = corrida.clase == comandos::canal::Clase::simula;
        return std::move(corrida.ejecucion);
    }

    // When it returns, it returns false, so callers can chain it with || and still report their
    // own failure.
    bool comprobar_descriptores() {
        if (sin_descriptores(unidad_.error())) terminal_.faltan_descriptores();
        return false;
    }

    // One wait for the terminal, until `hasta` at most: keys go to the queue, a new size
    // repaints the last picture, a lone ESC left waiting long enough becomes the Esc key.
    void atender(std::optional<Reloj::time_point> hasta) {
        // A pending ESC can only shorten the wait: with 20 ms left for it and 1000 ms of a delay,
        // this wait ends at 20 ms and aguardar_hasta reports that the delay is not over.
        if (teclado_.pendiente()) hasta = hasta ? std::min(*hasta, limite_esc_) : limite_esc_;
        std::string leido;
        switch (terminal_.aguardar(hasta, leido)) {
            case Terminal::Llegada::teclas:
                encolar(teclado_.alimentar(leido));
                // Counted anew from each arrival, so the rest of a slow sequence gets the full
                // time before its ESC is taken for the Esc key.
                limite_esc_ = Reloj::now() + Teclado::espera_esc;
                break;
            case Terminal::Llegada::tamano:
                renderizador_.redimensionar(terminal_.tamano());
                terminal_.escribir(renderizador_.redibujar());
                break;
            // The terminal is gone and no key can come any more. morir_por does not return, so
            // control never reaches the next case.
            case Terminal::Llegada::fin:
                terminal_.morir_por(SIGHUP);
            case Terminal::Llegada::nada:
                break;
        }
        // Asked again after the wait, since the bytes just read may have completed the sequence
        // that was pending.
        if (teclado_.pendiente() && Reloj::now() >= limite_esc_) encolar(teclado_.expirar());
    }

    void encolar(const std::vector<Tecla>& teclas) { cola_.poner_todas(teclas); }

    // The renderer, the key decoder and the messages speak it; worked out before the terminal
    // takes descriptors of its own, so a run short of them still finds the locale's files.
    const JuegoDeCaracteres& juego_;
    Terminal terminal_;
    Renderizador renderizador_;
    Teclado teclado_;
    ColaTeclas cola_;
    // Means something only while teclado_ has an ESC pending; both places that feed teclado_ must
    // renew it.
    Reloj::time_point limite_esc_{};
    UnidadC unidad_;
};

}  // namespace

// The checks come before the console is built, so a refusal prints its message on a terminal not
// yet taken over, and exits with 2.
Plataforma& sistema() {
    if (!Terminal::es_terminal(STDIN_FILENO, STDOUT_FILENO)) {
        escribir_error(
            "durmar: necesita un terminal. Ejecútelo en una ventana de terminal, sin redirigir "
            "la entrada ni la salida.\n");
        std::exit(2);
    }
    if (const char* term = std::getenv("TERM"); !Terminal::admite_secuencias(STDOUT_FILENO, term)) {
        escribir_error(std::string("durmar: esta terminal (TERM=") + term +
                       ") no admite las secuencias de escape con las que se dibuja la pantalla. "
                       "Ejecútelo en una que las admita, con su nombre en TERM (por ejemplo, "
                       "TERM=xterm-256color).\n");
        std::exit(2);
    }
    std::filesystem::path raiz = UnidadC::raiz_del_entorno();
    if (raiz.empty()) {
        escribir_error(
            "durmar: no se encuentra su carpeta personal: ni HOME ni XDG_DATA_HOME están "
            "definidas y el sistema no le asigna ninguna. Indique con DURMAR_DRIVE_C la carpeta "
            "que hará de unidad C:.\n");
        std::exit(2);
    }
    // Built on the first call only and kept until the program exits, so the reference stays valid.
    // A later call repeats the checks but returns the same console, whatever raiz it found.
    static Linux consola_linux(std::move(raiz));
    return consola_linux;
}

}  // namespace consola
