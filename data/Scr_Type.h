#pragma once
// The hero kinds. Only gun heroes fire; the others stand in the ring and take hits.
namespace rf {

class Scr_Type {
 public:
  enum class heroType { none = 0, block = 1, gun = 2 };
};

using heroType = Scr_Type::heroType;

}  // namespace rf
