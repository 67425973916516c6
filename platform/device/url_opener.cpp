/*
 * Checks web addresses and hands the accepted ones to an opener. open() runs check_web_address
 * first and calls the virtual launch() only when the returned text is empty. The check goes
 * through length, characters and scheme before the authority; path, query and fragment get only
 * the length and character checks. The desktop launch() spawns a helper and keeps its pid in
 * children_, which reap() prunes and max_running bounds, while the recording one stores or counts
 * the address.
 */
#include "platform/device/url_opener.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace rf::device {
namespace {

bool printable_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7f;
  });
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast is needed because std::tolower is undefined for negative values other than EOF, and
  // char may be signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }
bool ipv6_char(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }

// A port after the host: one to five digits, from 1 to 65535.
bool valid_port(std::string_view port) {
  // The size limit also keeps std::stol in range, as five digits give at most 99999. Leading zeros
  // count towards it: "00080" passes as 80, "000080" does not.
  if (port.empty() || port.size() > 5) return false;
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const long value = std::stol(std::string(port));
  return value >= 1 && value <= 65535;
}

// The part between "//" and the path: a host name, an IPv4 address or a bracketed IPv6 address,
// with an optional port. No user name: it only ever serves to disguise where an address leads.
std::string check_authority(std::string_view authority) {
  if (authority.empty()) return "the address has no host";
  if (authority.find('@') != std::string_view::npos) return "the address carries a user name";
  std::string_view host, rest;
  // An IPv6 address holds colons itself, so the closing bracket ends the host, not the first
  // colon: "[::1]:8080" gives host "::1" and rest ":8080".
  if (authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return "the host is not a valid name or address";
    host = authority.substr(1, close - 1);
    rest = authority.substr(close + 1);
    if (host.empty() || !std::all_of(host.begin(), host.end(), ipv6_char))
      return "the host is not a valid name or address";
    if (!rest.empty() && rest.front() != ':') return "the host is not a valid name or address";
  } else {
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    if (host.empty()) return "the address has no host";
    if (!std::all_of(host.begin(), host.end(), name_char) || host.front() == '.' || host.front() == '-')
      return "the host is not a valid name or address";
  }
  // Here rest is empty or starts with its colon, so "host:" reaches valid_port as empty text and
  // is refused.
  if (!rest.empty() && !valid_port(rest.substr(1))) return "the port is not a number from 1 to 65535";
  return {};
}

}  // namespace

std::string check_web_address(std::string_view address, const WebAddressLimits& limits) {
  if (address.empty()) return "the address is empty";
  if (address.size() > limits.max_length)
    return "the address is longer than " + std::to_string(limits.max_length) + " characters";
  if (!printable_ascii(address)) return "the address holds a space, a control character or a non-ASCII byte";
  const size_t colon = address.find(':');
  // Without a separator this is npos, the largest size_t, so the comparison below holds only for a
  // real separator ahead of the colon, as in "/a:b".
  const size_t first_separator = address.find_first_of("/?#");
  if (colon == std::string_view::npos || colon == 0 || first_separator < colon)
    return "the address has no scheme (http or https)";
  // For "example.com:80" the text before the colon is "example.com", which is then refused as a
  // scheme.
  const std::string scheme = lower(address.substr(0, colon));
  if (scheme != "http" && scheme != "https")
    return "only http and https addresses are opened, not \"" + scheme.substr(0, 16) + ":\"";
  if (address.substr(colon + 1, 2) != "//") return "the address has no host";
  const std::string_view after = address.substr(colon + 3);
  return check_authority(after.substr(0, after.find_first_of("/?#")));
}

OpenResult UrlOpener::open(std::string_view address) {
  if (std::string why = check_web_address(address, limits_); !why.empty()) return {false, std::move(why)};
  return launch(std::string(address));
}

// ---------------------------------------------------------------- desktop

DesktopUrlOpener::DesktopUrlOpener(DesktopOpenerSettings settings)
    : UrlOpener(settings.limits), settings_(std::move(settings)) {}

// A helper still running is neither waited for nor stopped.
DesktopUrlOpener::~DesktopUrlOpener() { reap(); }

size_t DesktopUrlOpener::running() {
  reap();
  return children_.size();
}

void DesktopUrlOpener::reap() {
  std::erase_if(children_, [](pid_t pid) {
    int status = 0;
    // WNOHANG makes waitpid return 0 for a helper still running, which stays in the list. ECHILD
    // means there is no such child left to wait for; keeping that pid would hold a slot for good.
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

OpenResult DesktopUrlOpener::launch(const std::string& address) {
  // Reaping first frees the slots of finished helpers before the limit is tested.
  reap();
  if (children_.size() >= settings_.max_running)
    return {false, std::to_string(children_.size()) + " earlier requests are still being opened"};
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return {false, "cannot prepare " + settings_.program};
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  // The helper gets none of the game's sockets or database files.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // argv needs writable char pointers, so both strings are copied into locals that outlive the
  // spawn call.
  std::string program = settings_.program;
  std::string argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so rc and not errno gives the text.
  if (rc != 0) return {false, "cannot start " + program + ": " + std::strerror(rc)};
  children_.push_back(pid);
  return {true, {}};
}

// ---------------------------------------------------------------- recording

OpenResult RecordingUrlOpener::launch(const std::string& address) {
  if (opened_.size() < kMaxRecorded)
    opened_.push_back(address);
  else
    ++not_recorded_;
  return {true, {}};
}

}  // namespace rf::device
