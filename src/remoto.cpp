// Placeholder so the test binary links while the remote flows are written; replaced whole.
#include "remoto.hpp"

namespace remoto {
int selector(const Familia&) { return 1; }
int remoto(const Familia&, std::string_view, int) { return 1; }
}  // namespace remoto
