// The square holds values only; its kinds are the enumeration in the header.
#include "dice/Scr_Home.h"

namespace rf {

static_assert(static_cast<int>(typeHome::lukky) == 4, "square kinds keep their numbers");

}  // namespace rf
