#pragma once
// Base of loadable resources (data assets loaded by name from content/resources).
namespace rf {

class Resource {
 public:
  virtual ~Resource() = default;
};

}  // namespace rf
