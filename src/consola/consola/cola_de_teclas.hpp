// The type-ahead queue both console backends keep.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>

#include "pantalla/teclas.hpp"

namespace consola {

// Keys typed and not read yet, handed out byte by byte as the DOS key stream.
class ColaTeclas {
  public:
    void poner(pantalla::Tecla t, std::size_t veces = 1) { cola_.insert(cola_.end(), veces, t); }
    template <class Teclas>
    void poner_todas(const Teclas& teclas) {
        cola_.insert(cola_.end(), teclas.begin(), teclas.end());
    }
    bool vacia() const { return cola_.empty() && !scan_; }
    // The next byte; the queue must not be empty.
    int siguiente() {
        if (scan_) {
            int s = *scan_;
            scan_.reset();
            return s;
        }
        pantalla::Tecla t = cola_.front();
        cola_.pop_front();
        if (!t.extendida) return t.codigo;
        scan_ = t.codigo;
        return 0;
    }
    bool hay_ctrl_c() const {
        return std::find(cola_.begin(), cola_.end(),
                         pantalla::Tecla{pantalla::teclas::ctrl_c, false}) != cola_.end();
    }

  private:
    std::deque<pantalla::Tecla> cola_;
    std::optional<int> scan_;  // the scan code owed after the 0 of an extended key
};

}  // namespace consola
