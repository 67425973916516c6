// The process_* families and build_info of every server's page.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "metrics_writer.h"
#include "ringfire/version.h"

namespace rf::server {
namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Pages of /proc/self/statm: size, then resident.
bool memory_pages(double& virtual_pages, double& resident_pages) {
  std::ifstream statm("/proc/self/statm");
  return bool(statm >> virtual_pages >> resident_pages);
}

double open_fds() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  double n = 0;
  while (const dirent* e = readdir(dir))
    if (e->d_name[0] != '.') ++n;
  closedir(dir);
  return n - 1;  // the listing's own descriptor
}

// Seconds since the epoch at which this process started: /proc/self/stat's field 22 (clock ticks
// after boot, read after the command name, which may hold spaces and parentheses) set against the
// boot clock, so that nothing outside /proc/self is read (units may hide the rest of /proc).
double start_time_s() {
  std::ifstream file("/proc/self/stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 > stat.size()) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && fields >> field;) ++i;
  double ticks = 0;
  if (!(fields >> ticks)) return -1;
  timespec boot{}, real{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  clock_gettime(CLOCK_REALTIME, &real);
  const double now = double(real.tv_sec) + double(real.tv_nsec) / 1e9;
  const double since_boot = double(boot.tv_sec) + double(boot.tv_nsec) / 1e9;
  return now - since_boot + ticks / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

void add_process_metrics(MetricsWriter& page) {
  using enum MetricType;
  page.add("process_cpu_seconds_total", counter, "User and system CPU time of the process.", cpu_seconds());
  double virtual_pages = 0, resident_pages = 0;
  if (memory_pages(virtual_pages, resident_pages)) {
    const double page_bytes = double(sysconf(_SC_PAGESIZE));
    page.add("process_resident_memory_bytes", gauge, "Resident memory of the process.", resident_pages * page_bytes);
    page.add("process_virtual_memory_bytes", gauge, "Virtual memory of the process.", virtual_pages * page_bytes);
  }
  if (const double fds = open_fds(); fds >= 0) page.add("process_open_fds", gauge, "Open file descriptors.", fds);
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
    page.add("process_max_fds", gauge, "Most file descriptors the process may open.", double(limit.rlim_cur));
  if (const double start = start_time_s(); start >= 0)
    page.add("process_start_time_seconds", gauge, "Start of the process, in seconds since the Unix epoch.", start);
}

std::string_view build_version() { return RINGFIRE_VERSION; }

void add_build_info(MetricsWriter& page, std::string_view prefix) {
  page.add(std::string(prefix) + "_build_info", MetricType::gauge, "Always 1; the version this build was made from.",
           1, {{"version", std::string(build_version())}});
}

}  // namespace rf::server
