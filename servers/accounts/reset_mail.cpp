#include "reset_mail.h"

namespace rf::accounts {
namespace {

struct Span {
  std::string zh, en;
};

Span lifetime(uint32_t seconds) {
  if (seconds == 3600) return {"一小时", "one hour"};
  if (seconds % 3600 == 0) return {std::to_string(seconds / 3600) + " 小时", std::to_string(seconds / 3600) + " hours"};
  const uint32_t minutes = (seconds + 59) / 60;
  return {std::to_string(minutes) + " 分钟", std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes")};
}

}  // namespace

OutboxMail reset_mail(const std::string& to, const std::string& account_name, const std::string& code,
                      uint32_t lifetime_s) {
  const Span span = lifetime(lifetime_s);
  OutboxMail mail;
  mail.recipient = to;
  mail.subject = "Ringfire 密码重置 / password reset";
  mail.body = "账号 " + account_name + " 的密码重置码：\n\n    " + code + "\n\n在游戏的账号面板中输入此码和新密码。此码" +
              span.zh + "内有效，只能使用一次。如果您没有申请重置密码，请忽略此邮件。\n\n" +
              "The password reset code of the account " + account_name + ":\n\n    " + code +
              "\n\nEnter it with a new password in the game's account panel. It lasts " + span.en +
              " and works once. If you did not ask for a reset, ignore this message.\n";
  return mail;
}

}  // namespace rf::accounts
