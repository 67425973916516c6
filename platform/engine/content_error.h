#pragma once
// An authored content file that fails to parse or lacks a field. The message names the file,
// the entry and the field.
#include <stdexcept>
#include <string>

namespace rf {

class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace rf
