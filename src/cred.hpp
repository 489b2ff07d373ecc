// The closing screen; it ends the process.
#pragma once

[[noreturn]] void cred();
