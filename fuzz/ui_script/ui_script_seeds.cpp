// Starting inputs of the UI script target: every command, well and badly formed.
#include "fuzz_seeds.h"

namespace rf::fuzz {

// Supplies scripts and word fragments whose paths fit the target's scene: Canvas/Off is inactive
// there, Canvas/Missing is absent, and Region has three options, so index 9 is out of range.
std::vector<Input> seeds() {
  // The wait of 1e6 is exactly the longest that the target's check accepts.
  return {
      text_input("# start\nwait 0.1\nclick Canvas/Btn_Play\ntype Canvas/Name Ann Lee\nselect Canvas/Region 2\n"
                 "key Alpha1\nkey Space\nscreenshot shot.png\nquit\n"),
      text_input("click Canvas/Off\nclick Canvas/Missing\nselect Canvas/Region 9\ntype Canvas/Btn_Play x\r\n"),
      text_input("wait 1e6\nquit"),
      text_input("wait -1\n"),
      text_input("select Canvas/Region 99999999999\n"),
      text_input("key NoSuchKey\n"),
      text_input("\t  \n#\nquit extra\n"),
  };
}

std::vector<std::string> tokens() {
  return {"wait ", "click ", "type ", "select ", "key ", "screenshot ", "quit", "\n", "\r\n", "#", " ", "\t",
          "Canvas/", "Btn_Play", "Name", "Region", "0x10", "1e308", "nan", "inf", "-0", "Space", "Alpha1"};
}

}  // namespace rf::fuzz
