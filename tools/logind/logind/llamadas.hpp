// The calls durmar-logind makes on a logind, each with the values read from its reply: what is
// pending, the wall message, the schedule and its cancel, the caller's session and its end, and
// the clock of the computer logind runs on. Each ends in what happened, as Conexion tells it; a
// reply that does not hold the values it should is a failure of this side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logind/conexion.hpp"

namespace logind {

// A call's outcome and, when it ended in a reply, the value read from that reply.
template <typename Valor>
struct Leido {
    ResultadoDeLlamada r;
    Valor valor{};

    bool hecho() const { return r.desenlace == Desenlace::respuesta; }
};

// What logind holds as pending. Nothing pending is an empty type (the time is then UINT64_MAX);
// a rehearsal shows as its type without "dry-".
struct ProgramadoEnLogind {
    std::string tipo;
    std::uint64_t plazo = 0;

    bool hay() const { return !tipo.empty(); }
};

// logind's notice of a shutdown: the wall message and whether it is shown.
struct Aviso {
    std::string mensaje;
    int activo = 0;
};

Leido<ProgramadoEnLogind> leer_programado(Conexion& c);
// Empty when the message or its switch could not be read.
std::optional<Aviso> leer_aviso(Conexion& c);
ResultadoDeLlamada llamar_poner_aviso(Conexion& c, const Aviso& aviso);

// `plazo` in microseconds of the CLOCK_REALTIME of logind's computer.
ResultadoDeLlamada llamar_programar(Conexion& c, std::string_view tipo, std::uint64_t plazo);
// Whether something pending was cancelled.
Leido<bool> llamar_anular(Conexion& c);

// The object path of the caller's own session.
Leido<std::string> buscar_sesion(Conexion& c);
// Whether `s`, GetSession's outcome, is logind's way of saying the caller is in no session.
bool es_fuera_de_sesion(const ResultadoDeLlamada& s);
Leido<std::string> leer_id_de_sesion(Conexion& c, const std::string& ruta);
ResultadoDeLlamada llamar_cerrar_sesion(Conexion& c, const std::string& id);

// The wall clock of logind's computer (timedated's TimeUSec), in microseconds.
Leido<std::uint64_t> leer_hora(Conexion& c);

}  // namespace logind
