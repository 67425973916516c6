#include "lobby/register_lobby.h"

#include "lobby/ConnectAndJoinRandom.h"
#include "lobby/Connect_Lobby.h"
#include "lobby/Scr_RM_Start.h"
#include "lobby/UI_Login.h"
#include "lobby/ads_loading.h"
#include "lobby/connection_wait.h"
#include "lobby/hero_shop.h"
#include "lobby/language_switch.h"

namespace rf {
namespace {

void read_lobby(Connect_Lobby& c, FieldReader& r) {
  r.read("contac_buyHero", c.contac_buyHero);
  r.read("obj_server0", c.obj_server0);
  r.read("obj_server1", c.obj_server1);
  r.read("txt_gold", c.txt_gold);
  r.read("txt_status", c.txt_status);
  r.read("panel_connecting", c.panel_connecting);
  r.read("text_connecting", c.text_connecting);
  r.read("dropboxSV", c.dropboxSV);
  r.read("dis_recon", c.dis_recon);
  r.read("inputName", c.inputName);
  r.read("obj_test", c.obj_test);
  r.read("obj_offline", c.obj_offline);
  r.read("txt_offline_way", c.txt_offline_way);
}

void read_wait(ConnectionWait& w, FieldReader& r) {
  r.read("panel_connecting", w.panel_connecting);
  r.read("txt_reason", w.txt_reason);
  r.read("txt_retry", w.txt_retry);
  r.read("btn_offline", w.btn_offline);
  r.read("btn_retry", w.btn_retry);
}

void read_login(UI_Login& u, FieldReader& r) {
  r.read("panel_login", u.panel_login);
  r.read("registerUsername", u.registerUsername);
  r.read("registerPassword", u.registerPassword);
  r.read("registerError", u.registerError);
  r.read("btnLogin", u.btnLogin);
  r.read("txt_name", u.txt_name);
  r.read("registerEmail", u.registerEmail);
  r.read("form", u.form);
  r.read("form_login", u.form_login);
  r.read("form_reset", u.form_reset);
  r.read("resetCode", u.resetCode);
  r.read("resetPassword", u.resetPassword);
  r.read("group_session", u.group_session);
  r.read("txt_who", u.txt_who);
  r.read("group_confirm", u.group_confirm);
  r.read("txt_confirm", u.txt_confirm);
}

}  // namespace

void register_lobby_components(ComponentRegistry& registry) {
  registry.add<ConnectAndJoinRandom>("ConnectAndJoinRandom");
  registry.add<Connect_Lobby>("Connect_Lobby", read_lobby);
  registry.add<ConnectionWait>("ConnectionWait", read_wait);
  registry.add<UI_Login>("UI_Login", read_login);
  registry.add<Scr_RM_Start>("Scr_RM_Start", [](Scr_RM_Start& s, FieldReader& r) { r.read("panel_not_net", s.panel_not_net); });
  registry.add<ads_loading>("ads_loading");
  registry.add<HeroShop>("HeroShop", [](HeroShop& s, FieldReader& r) {
    r.read("panel_confirm", s.panel_confirm);
    r.read("txt_confirm", s.txt_confirm);
    r.read("img_confirm", s.img_confirm);
    r.read("txt_note", s.txt_note);
  });
  registry.add<LanguageSwitch>("LanguageSwitch");
}

// Lists the templates spawned by name at run time, using the same constants as the spawning code
// so that the two cannot drift apart.
std::vector<std::string> lobby_spawned_templates() {
  return {ConnectAndJoinRandom::kAvatarTemplate, Connect_Lobby::kShopTemplate};
}

}  // namespace rf
