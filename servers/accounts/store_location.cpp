#include "store_location.h"

#include <libpq-fe.h>

#include <fstream>

namespace rf::accounts {

bool is_postgres_url(const std::string& store) {
  return store.rfind("postgres://", 0) == 0 || store.rfind("postgresql://", 0) == 0;
}

bool read_store_file(const std::string& path, std::string& conninfo, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the store file " + path;
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    const size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos || line[begin] == '#') continue;
    const size_t end = line.find_last_not_of(" \t\r");
    conninfo = line.substr(begin, end - begin + 1);
    char* why = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &why);
    if (!parsed) {
      PQfreemem(why);  // libpq's reason may quote the text, password included
      conninfo.clear();
      error = "the store file " + path + " holds no PostgreSQL connection (a postgres:// URL or key=value words)";
      return false;
    }
    PQconninfoFree(parsed);
    return true;
  }
  error = "the store file " + path + " is empty";
  return false;
}

std::string describe_postgres(const std::string& conninfo) {
  PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), nullptr);
  if (!parsed) return "PostgreSQL (connection text not readable)";
  std::string out = "PostgreSQL";
  for (const char* key : {"dbname", "host", "hostaddr", "port", "user"})
    for (PQconninfoOption* o = parsed; o->keyword; ++o)
      if (o->val && *o->val && std::string(o->keyword) == key) out += std::string(" ") + key + "=" + o->val;
  PQconninfoFree(parsed);
  return out;
}

}  // namespace rf::accounts
