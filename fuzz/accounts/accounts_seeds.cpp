// Starting inputs of the accounts target: whole HTTP requests of every route, and JSON bodies
// (after a route-picking byte).
#include "fuzz_seeds.h"

namespace rf::fuzz {

namespace {

std::string request(const std::string& method, const std::string& path, const std::string& body, bool chunked = false) {
  std::string out = method + " " + path + " HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer TOKEN\r\n"
                    "Content-Type: application/json\r\n";
  if (chunked) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return out + "Transfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + body + "\r\n0\r\n\r\n";
  }
  return out + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

std::vector<Input> seeds() {
  std::vector<Input> out;
  for (const std::string& text : {
           request("POST", "/v1/register", R"({"username":"bob","password":"password2","email":"b@x.org"})"),
           request("POST", "/v1/login", R"({"username":"fuzzer","password":"password1"})"),
           request("GET", "/v1/me", ""),
           request("PATCH", "/v1/me/data", R"({"gold":700,"hero7":1})"),
           request("PATCH", "/v1/me/data", R"({"gold":700,"hero7":1})", true),
           request("POST", "/v1/password-reset", R"({"username":"fuzzer"})"),
           request("POST", "/v1/password-reset/confirm",
                   R"({"username":"fuzzer","code":"ABCD2345","password":"password3"})"),
           request("POST", "/v1/session/refresh", R"({"refresh":"00"})"),
           std::string("\x05{\"refresh\":\"0000000000000000000000000000000000000000000000000000000000000000\"}"),
           std::string("\x02{\"hero63\":1,\"hero64\":1}"),
           std::string("\x02{\"gold\":1,\"hero6\":1}"),
           std::string("\x00{\"username\":\"x\",\"password\":\"y\",\"email\":\"z\"}", 45),
           std::string("\x02[[[[[[[[[[1]]]]]]]]]]"),
           std::string("\x02{\"gold\":18446744073709551616}"),
       })
    out.push_back(text_input(text));
  return out;
}

std::vector<std::string> tokens() {
  return {"POST ", "GET ", "PATCH ", " HTTP/1.1\r\n", "\r\n\r\n", "Content-Length: ", "Transfer-Encoding: chunked",
          "Authorization: Bearer TOKEN", "/v1/me/data", "/v1/login", "/v1/session/refresh", "\"gold\"", "\"hero0\"",
          "\"code\"", "\"refresh\"", "\"username\"", "\"password\"",
          "1e400", "2147483648", "-2147483649", "\\u0000", "{", "[", "\"", ":", ","};
}

}  // namespace rf::fuzz
