#pragma once
// Building a GL program from its two stages, shared by every drawing program of the window.
#include <string>

namespace rf::window {

// Compiles both stages, each after the API's preamble (gl_api.h: version line, precisions), the
// fragment stage also after `fragment_prefix` (its #defines), and links them; the program's name,
// or 0 with `error` ("WHAT: why", with the driver's log) and nothing left behind.
unsigned build_program(const char* what, const char* vertex, const char* fragment, std::string& error,
                       const std::string& fragment_prefix = "");

}  // namespace rf::window
