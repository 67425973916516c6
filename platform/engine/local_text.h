#pragma once
// Shows one entry of the interface's text table on the object's TextLabel, in the current
// language, and follows a change of language while the object lives.
#include <string>

#include "behaviour.h"

namespace rf {

class LocalText : public Behaviour {
 public:
  std::string key;

  void on_enable() override { apply(); }
  void on_frame() override;

 private:
  void apply();
  unsigned shown_revision_ = ~0u;
};

}  // namespace rf
