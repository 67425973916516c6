#include "proc_stats.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/free_port.h"

namespace rf::bench {

std::optional<CpuTimes> process_cpu(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The command name may hold spaces: fields are counted after its closing parenthesis.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // Skipping the parenthesis and the space makes fields[0] the third field of the stat line, so
  // utime (14th) and stime (15th) are at 11 and 12.
  std::istringstream rest(text.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  if (fields.size() < 13) return std::nullopt;
  // The kernel counts in clock ticks: at 100 per second, 250 ticks are 2.5 s.
  const double tick = double(sysconf(_SC_CLK_TCK));
  return CpuTimes{std::stod(fields[11]) / tick, std::stod(fields[12]) / tick};
}

// The file gives kB, and stod ignores the unit after the number: 204800 kB gives 200.
std::optional<double> peak_rss_mb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return std::nullopt;
}

// A process that has exited but was not yet reaped has no such line, which gives nullopt.
std::optional<double> rss_mb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return std::nullopt;
}

std::optional<LoopbackCounters> loopback_counters() {
  std::ifstream f("/proc/net/dev");
  for (std::string line; std::getline(f, line);) {
    const auto colon = line.find(':');
    // The heading lines hold no colon and are passed over here.
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    if (name != "lo") continue;
    std::istringstream fields(line.substr(colon + 1));
    LoopbackCounters c;
    fields >> c.rx_bytes >> c.rx_packets;
    return c;
  }
  return std::nullopt;
}

// Overlapping ranges merge, and an empty text is refused. The set is cleared first and filled part
// by part, so after false it may hold some of the CPUs.
bool parse_cpu_list(const std::string& text, cpu_set_t& out) {
  CPU_ZERO(&out);
  std::istringstream parts(text);
  bool any = false;
  for (std::string part; std::getline(parts, part, ',');) {
    int first = 0, last = 0;
    char dash = 0;
    std::istringstream p(part);
    if (!(p >> first)) return false;
    last = first;
    if (p >> dash) {
      if (dash != '-' || !(p >> last)) return false;
    }
    // Checked before the loop so that CPU_SET stays inside the fixed-size set.
    if (first < 0 || last < first || last >= CPU_SETSIZE) return false;
    for (int c = first; c <= last; ++c) CPU_SET(c, &out);
    any = true;
  }
  return any;
}

size_t cpu_count(const cpu_set_t& set) { return static_cast<size_t>(CPU_COUNT(&set)); }

std::string cpu_model() {
  std::ifstream f("/proc/cpuinfo");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

uint16_t free_loopback_port(int socket_type) { return test::free_loopback_port(socket_type); }

}  // namespace rf::bench
