#pragma once
// Reads a whole file the program was pointed at, with a ceiling: a device such as /dev/zero or a
// huge file fails with a message instead of filling memory, and a directory is refused by name.
#include <cstddef>
#include <string>

namespace rf {

// False with `error` ("PATH: why") when the file is missing, a directory, unreadable or larger
// than `max_bytes`.
bool read_bounded_file(const std::string& path, size_t max_bytes, std::string& out, std::string& error);

}  // namespace rf
