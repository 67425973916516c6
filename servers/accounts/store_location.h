#pragma once
// Where the accounts are kept, as the operator names it: a SQLite file, or a PostgreSQL database
// by a postgres:// URL or a connection file. A connection text can hold a password, so it is
// never logged or echoed: describe_postgres() names the server without it.
#include <string>

namespace rf::accounts {

// "postgres://..." or "postgresql://...".
bool is_postgres_url(const std::string& store);
// The connection text of a connection file: its first line that is not empty or a '#' comment
// (a URL or libpq's key=value words). False with `error` (which never quotes the file's text).
bool read_store_file(const std::string& path, std::string& conninfo, std::string& error);
// "PostgreSQL dbname=D host=H port=P user=U": what a log may say of a connection, no password.
std::string describe_postgres(const std::string& conninfo);

}  // namespace rf::accounts
