// The address that reaches another computer's logind: ssh runs systemd-stdio-bridge there and
// sd-bus talks to it over ssh's standard input and output.
#pragma once

#include <string>
#include <string_view>

namespace logind {

// A value as a D-Bus address may carry it: the bytes the address syntax leaves alone stay,
// every other byte becomes %xx, so no value can add a key or another address.
std::string escapar_valor(std::string_view valor);

// The unixexec address running `ssh -xT -oBatchMode=yes -oConnectTimeout=10 -- <host>
// systemd-stdio-bridge`, ssh found on PATH. BatchMode keeps ssh from ever asking for a password
// or a host key on the terminal the program draws on. The host must have passed the program's
// own host check.
std::string direccion_ssh(std::string_view host);

}  // namespace logind
