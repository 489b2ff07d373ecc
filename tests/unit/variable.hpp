// An environment variable put back as it was when the test ends, however the test ends.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

class Variable {
  public:
    explicit Variable(const char* nombre) : nombre_(nombre) {
        if (const char* v = std::getenv(nombre)) antes_ = v;
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;
    ~Variable() {
        if (antes_)
            ::setenv(nombre_, antes_->c_str(), 1);
        else
            ::unsetenv(nombre_);
    }

  private:
    const char* nombre_;
    std::optional<std::string> antes_;
};
