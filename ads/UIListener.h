#pragma once
// Turns listed interface buttons into native-ad buttons. When created it reads the path file, one
// full object path per line ("Root/Panel/Button", each line ended by CR LF); when it starts it
// gives every button on its object and below it (inactive ones too) whose path, with a carriage
// return appended, is listed one click listener that asks the ad prompts for a native ad.
//
// Lines are split at LF only, so the CR before it stays part of the listed path: a file saved
// with bare LF line ends, or a last line without its line end, matches nothing.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/engine/behaviour.h"

namespace rf {

// Where the path file is looked for and how much of it is taken.
struct UIListenerSettings {
  std::string folder = ".";        // the folder `filePath` is relative to: the working directory
  size_t max_file_bytes = 64 * 1024;  // a larger file is refused with a warning, and nothing is wired
  size_t max_paths = 1024;         // listed paths kept; later lines are dropped with a warning
};

class UIListener : public Behaviour {
 public:
  static constexpr const char* filePath = "./Assets/Advertising - 2017-18/NativeADButtonPath.txt";

  std::vector<std::string> ADButtonPathList;  // in file order, no empties, no duplicates

  // The names from the root down to `object`, joined by "/".
  static std::string GetPath(const SceneObject& object);

  void on_create() override;
  void on_start() override;

 private:
  void ReadADButtonPath();
  void ListenerAllButtonInCanvas();
};

}  // namespace rf
