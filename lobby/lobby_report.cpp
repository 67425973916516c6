/*
 * Adds two sections to a JSON report by reading live objects found through the engine's
 * singletons. Nothing is changed in the game, and absent objects turn into null or empty strings,
 * so the report keeps its shape.
 */
#include "lobby/lobby_report.h"

#include "lobby/Connect_Lobby.h"
#include "lobby/UI_Login.h"
#include "platform/backend/account_service.h"

namespace rf {
namespace {

std::string text_of(const Ref<TextLabel>& label) { return label ? label->text : std::string(); }

}  // namespace

void add_lobby_report(Engine& engine, nlohmann::json& report) {
  const Connect_Lobby* lobby = Connect_Lobby::In(engine);
  if (!lobby) {
    report["lobby"] = nullptr;
    return;
  }
  nlohmann::json prices = nlohmann::json::array();
  if (const SceneObject* shop = lobby->contac_buyHero.get())
    for (const Transform* entry : shop->transform().children()) {
      // After a shop rebuild the old entries may still be children; counting them would list the
      // prices twice.
      if (entry->object().marked_for_destroy()) continue;
      const auto& parts = entry->children();
      // Child 1 is where GeTHero writes the price. An entry without that label still adds an empty
      // string, which keeps positions in step with the catalogue.
      const TextLabel* price = parts.size() > 1 ? parts[1]->object().get<TextLabel>() : nullptr;
      prices.push_back(price ? price->text : std::string());
    }
  report["lobby"] = {
      {"gold", text_of(lobby->txt_gold)},
      {"status", text_of(lobby->txt_status)},
      {"region", lobby->dropboxSV ? lobby->dropboxSV->caption : std::string()},
      {"name", lobby->inputName ? lobby->inputName->text() : std::string()},
      {"prices", prices},
  };
}

void add_account_report(Engine& engine, nlohmann::json& report) {
  auto* accounts = engine.singletons().get<backend::AccountService>();
  const AccountPanelNotes* notes = engine.singletons().get<AccountPanelNotes>();
  // Presence and user name start as null and stay so when there is no account service, which tells
  // that case from an empty name.
  nlohmann::json a = {{"initialised", accounts && accounts->initialised()},
                      {"presence", nullptr},
                      {"user_name", nullptr},
                      {"last_message", notes ? notes->last_message : std::string()}};
  if (accounts) {
    const backend::LocalUser& user = accounts->local_user();
    a["presence"] = std::string(backend::presence_name(user.presence));
    a["user_name"] = user.user_name;
  }
  report["account"] = a;
}

}  // namespace rf
