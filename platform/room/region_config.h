#pragma once
// Which relay serves which region. A small text file maps region codes to relay addresses:
//
//     # comment
//     eu   = 127.0.0.1:7770
//     asia = relay-asia.example.net:7770
//     *    = 10.0.0.5:7770        # any other code
//     us   = a.example.net:7770, b.example.net:7770   # several entry nodes of one region
//
// Without a file every known region maps to a relay on 127.0.0.1 at the default port. An override
// (the application's --relay HOST:PORT) sends every region to one relay. An address may name its
// transport: enet://HOST:PORT (the default) or ws://HOST:PORT (WebSocket).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "endpoint.h"

namespace rf::room {

class RegionConfig {
 public:
  // Every known region code → 127.0.0.1:<default relay port>.
  static RegionConfig defaults();
  // Parses the text form; on failure returns false and says which line and why in `error`
  // (prefixed with `source`, such as the file name). `out` is untouched on failure.
  [[nodiscard]] static bool parse(std::string_view text, RegionConfig& out, std::string& error, std::string_view source = "regions");
  [[nodiscard]] static bool load(const std::string& path, RegionConfig& out, std::string& error);
  // "HOST:PORT", "enet://HOST:PORT" or "ws://HOST:PORT" → endpoint; false with `error` set when malformed.
  [[nodiscard]] static bool parse_endpoint(std::string_view text, Endpoint& out, std::string& error);

  // Sends every region to one relay.
  void override_all(const Endpoint& relay) { override_ = relay; }
  // The relay for a region code (its first entry node); none when the code is unknown and there
  // is no "*" entry.
  std::optional<Endpoint> resolve(std::string_view region) const;
  // Every entry node of a region code, in file order; empty when unknown.
  std::vector<Endpoint> entry_nodes(std::string_view region) const;
  const std::map<std::string, Endpoint>& regions() const { return regions_; }

 private:
  std::map<std::string, Endpoint> regions_;
  std::map<std::string, std::vector<Endpoint>> entries_;  // "*" included
  std::optional<Endpoint> fallback_;
  std::optional<Endpoint> override_;
};

}  // namespace rf::room
