#pragma once
// Where an executable finds the content folder (layers, scenes, templates, sprites, sounds, texts).
// In order: the folder given on the command line (--content); the installed one next to the
// executable (<exe>/../share/ringfire); the RINGFIRE_CONTENT environment variable; the source
// tree the build came from. Its own library, free of the engine, so the servers share it.
#include <string>
#include <vector>

namespace rf {

struct ContentLookup {
  std::string option;      // --content; empty: not given
  std::string executable;  // this program's path (/proc/self/exe); empty: unknown
  std::string variable;    // RINGFIRE_CONTENT; empty: unset
  std::string built_in;    // the source tree's content folder, compiled in
};

struct ContentDir {
  std::string path;
  std::string from;                // what chose it: "--content", "the install", "RINGFIRE_CONTENT", "the build"
  std::vector<std::string> tried;  // the folders looked at before, which did not exist
};

// The installed folder relative to an executable's folder ("../share/ringfire" for bin/).
std::string installed_content_relative();
// The first of the lookup's places that applies. An explicit choice (--content, the variable) is
// taken as given, so a wrong one is reported under its own name rather than passed over; the
// installed and built-in folders count only when they exist. With none, `path` is the built-in one.
ContentDir choose_content_dir(const ContentLookup& lookup);
// The lookup for this process: `option`, /proc/self/exe, RINGFIRE_CONTENT, the compiled-in folder.
ContentDir find_content_dir(const std::string& option);

}  // namespace rf
