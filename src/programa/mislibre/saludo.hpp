// The greeting: a name, read from the greeting file, that the title bars greet the user with.
#pragma once

#include <string>
#include <string_view>

// The greeting as a menu or selector read it, handed on to the screens it opens. The text is
// borrowed from whoever read it.
struct Saludo {
    std::string_view nxm;  // greeting text: the name that follows "Bienvenido, "
    int cpn = 0;           // greeting flag: 1 when the greeting file was read; only 1 shows it
};

// Reads the greeting file into nxm (at most 149 characters); 1 when read, 0 when not opened.
int cargarnom(std::string& nxm);
