// Fuzz target of the content loader: one input is read as a template, as a scene and as a resource
// file, the way the engine reads authored content from disk, and built into objects with the
// engine's own components. A broken file must end as a ContentError in the log, never as a crash or
// another exception.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/Scr_GameData.h"
#include "engine.h"

namespace {

namespace fs = std::filesystem;

// The content folder, made once with a second template the input may nest, and removed at exit.
class ContentFolder {
 public:
  ContentFolder() {
    std::string pattern = (fs::temp_directory_path() / "rf-content-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    for (const char* sub : {"templates", "scenes", "resources"}) fs::create_directories(root_ / sub);
    write("templates/Part.json",
          R"({"name": "Part", "components": [{"type": "Sprite", "sprite": "p", "size": [1, 1]}],
              "children": [{"name": "Label", "components": [{"type": "TextLabel", "text": "x"}]}]})");
  }
  ~ContentFolder() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void write(const std::string& relative, const std::string& text) const {
    std::ofstream out(root_ / relative, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::string root() const { return root_.string(); }

 private:
  fs::path root_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ContentFolder folder;
  const std::string text(reinterpret_cast<const char*>(data), size);
  folder.write("templates/Fuzz.json", text);
  folder.write("scenes/fuzz.json", text);
  folder.write("resources/fuzz.json", text);

  rf::EngineConfig config;
  config.content_root = folder.root();
  rf::Engine engine(config);
  rf::Scr_GameData::register_loader(engine.content());
  engine.spawn("Fuzz");
  // Most inputs are refused scenes; the fuzzer looks for crashes and leaks, not for answers.
  (void)engine.load_scene_now("fuzz");
  engine.frame();
  std::string error;
  engine.content().load_resource("fuzz", &error);
  return 0;
}
