#pragma once
// Reads a whole file the program was pointed at, with a ceiling: a huge file fails with a message
// instead of filling memory. Only a regular file (or a symlink to one) is read: a FIFO would wait
// forever for a writer and a device such as /dev/zero never ends, so both are refused by name
// before anything is read, and the open itself never waits.
#include <cstddef>
#include <string>

namespace rf {

// False with `error` ("PATH: why") when the file is missing, a directory, not a regular file,
// unreadable or larger than `max_bytes`.
[[nodiscard]] bool read_bounded_file(const std::string& path, size_t max_bytes, std::string& out, std::string& error);

}  // namespace rf
