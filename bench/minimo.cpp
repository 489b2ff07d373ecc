// The least a C++ program linked like the program can do: it writes one byte to its terminal
// and sleeps until it is ended. Its start-up time and memory are what the dynamic loader and
// the C++ runtime cost alone, the part of the program's figures that is not its own.
#include <unistd.h>

#include <string>

int main() {
    std::string byte(1, 'x');  // uses the C++ library, so that it is loaded as the program's is
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, byte.data(), byte.size());
    ::pause();
}
