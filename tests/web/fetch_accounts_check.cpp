// The browser build's account client on its own page: registers, logs in and sends the profile's
// data to the ringfire-accounts named by the page's query (?accounts=URL&user=NAME; with
// "&login", only the login of a user that may not exist), through the same HttpAccountService as
// the game, on the browser's fetch. It prints one line for the test to
// read: "fetch-check ok USER gold=N" or "fetch-check failed STEP CODE: ERROR".
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/backend/http_account_service.h"

namespace {

using rf::backend::CallResult;
using rf::backend::HttpAccountService;

std::unique_ptr<HttpAccountService> g_service;  // this page's one client, pumped by the frames
std::string g_user;
bool g_done = false;

EM_JS(void, query_value, (const char* key, char* out, int size), {
  const v = new URLSearchParams(location.search).get(UTF8ToString(key)) || '';
  stringToUTF8(v, out, size);
});

EM_JS(int, has_query, (const char* key), { return new URLSearchParams(location.search).has(UTF8ToString(key)) ? 1 : 0; });

std::string query(const char* key) {
  char text[512];
  query_value(key, text, sizeof text);
  return text;
}

void end(const std::string& line) {
  std::printf("fetch-check %s\n", line.c_str());
  g_done = true;
}

void failed(const char* step, const CallResult& r) { end(std::string("failed ") + step + " " + r.code + ": " + r.error); }

void send_data() {
  g_service->local_user().custom_data["gold"] = 1234;
  g_service->update_user([](bool ok, const std::string& error) {
    if (!ok) return end("failed update: " + error);
    const auto& stored = g_service->stored_data();
    const auto gold = stored.find("gold");
    end("ok " + g_service->local_user().user_name + " gold=" + (gold == stored.end() ? "none" : std::to_string(gold->second)));
  });
}

void log_in() {
  g_service->log_in(g_user, "password1", [](const CallResult& r) {
    if (!r.ok) return failed("login", r);
    send_data();
  });
}

void frame() {
  if (g_service) g_service->deliver_completions();
  if (g_done) emscripten_cancel_main_loop();
}

}  // namespace

int main() {
  g_user = query("user");
  g_service = std::make_unique<HttpAccountService>(rf::backend::HttpAccountSettings{.url = query("accounts"), .timeout_ms = 5000});
  if (!g_service->initialised()) {
    end("failed setup not_initialised: " + query("accounts"));
    return 0;
  }
  if (has_query("login")) {
    log_in();
    emscripten_set_main_loop(frame, 0, 0);
    return 0;
  }
  g_service->register_user(g_user, "password1", "", [](const CallResult& r) {
    if (!r.ok) return failed("register", r);
    log_in();
  });
  emscripten_set_main_loop(frame, 0, 0);
  return 0;
}
