// The remote options selector and the remote shutdown and cancel, written once over the
// family tables.
#pragma once

#include "familia.hpp"
#include "mislibre.hpp"

namespace remoto {

// The remote options selector drawn with the family's texts: 1 to schedule a remote shutdown, 2
// to cancel one. Each family's named selector (selectorxp, selectorvs) opens it.
int selector(const Familia& f);
// The family's selector, then the remote shutdown or the remote cancel it chose.
int remoto(const Familia& f, const Saludo& saludo);

}  // namespace remoto
