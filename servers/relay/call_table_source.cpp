#include "call_table_source.h"

#include <filesystem>
#include <system_error>

#include "platform/cli/content_dir.h"

namespace rf::relay {
namespace fs = std::filesystem;

std::string default_call_table_path() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // The relay's package ships the table beside the content folder's place, under its own name,
    // so a host needs no game package.
    const fs::path own = (exe.parent_path() / installed_content_relative()).lexically_normal().parent_path() /
                         "ringfire-relay" / "calls.json";
    if (fs::is_regular_file(own, ec)) return own.string();
  }
  return (fs::path(find_content_dir("").path) / "net" / "calls.json").string();
}

}  // namespace rf::relay
