#pragma once
// Opening a web address in the system's browser or store app. Engine-free.
//
// Every opener checks the address first (`check_web_address`): only http and https addresses with
// a host, in printable ASCII, within a length limit, ever leave the program. The desktop opener
// hands the address to a helper program as one argument, without a shell; tests record instead.
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace rf::device {

struct WebAddressLimits {
  size_t max_length = 2048;  // characters; longer addresses are refused
};

// Empty when `address` may be opened; otherwise why not, in a few words.
std::string check_web_address(std::string_view address, const WebAddressLimits& limits = {});

struct [[nodiscard]] OpenResult {
  bool opened = false;
  std::string error;  // set when not opened: the refusal or the failure
};

class UrlOpener {
 public:
  explicit UrlOpener(WebAddressLimits limits = {}) : limits_(limits) {}
  virtual ~UrlOpener() = default;

  // Checks the address, then hands it on.
  OpenResult open(std::string_view address);

 protected:
  // Called only with an address that passed the check.
  virtual OpenResult launch(const std::string& address) = 0;

 private:
  WebAddressLimits limits_;
};

struct DesktopOpenerSettings {
  std::string program = "xdg-open";  // looked up on PATH; run with the address as its only argument
  size_t max_running = 4;            // helpers not yet finished; more requests are refused meanwhile
  WebAddressLimits limits;
};

// Runs the helper program (posix_spawnp, an argument array, no shell) with its standard input
// from /dev/null and its output sent to standard error, so a report on standard output stays
// clean. Finished helpers are reaped on later requests and when the opener goes.
class DesktopUrlOpener : public UrlOpener {
 public:
  explicit DesktopUrlOpener(DesktopOpenerSettings settings = {});
  ~DesktopUrlOpener() override;
  DesktopUrlOpener(const DesktopUrlOpener&) = delete;
  DesktopUrlOpener& operator=(const DesktopUrlOpener&) = delete;

  // Helpers started and not yet seen to finish.
  size_t running();

 protected:
  OpenResult launch(const std::string& address) override;

 private:
  void reap();

  DesktopOpenerSettings settings_;
  std::vector<pid_t> children_;
};

// Keeps the addresses it was asked to open (tests, runs that must not start a browser).
class RecordingUrlOpener : public UrlOpener {
 public:
  static constexpr size_t kMaxRecorded = 1000;  // later addresses are only counted

  using UrlOpener::UrlOpener;
  const std::vector<std::string>& opened() const { return opened_; }
  size_t not_recorded() const { return not_recorded_; }

 protected:
  OpenResult launch(const std::string& address) override;

 private:
  std::vector<std::string> opened_;
  size_t not_recorded_ = 0;
};

}  // namespace rf::device
