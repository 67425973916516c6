// The browser build has no HTTP client yet: the account client answers as the headless service
// does (every call refused, "not initialised"), and no URL is usable, so --accounts says so at start.
#include "platform/backend/headless_account_service.h"
#include "platform/backend/http_account_service.h"

namespace rf::backend {

struct HttpAccountService::Impl {
  HeadlessAccountService inner;
};

HttpAccountService::HttpAccountService(HttpAccountSettings) : impl_(std::make_unique<Impl>()) {}
HttpAccountService::~HttpAccountService() = default;
bool HttpAccountService::usable_url(const std::string&) { return false; }
bool HttpAccountService::initialised() const { return impl_->inner.initialised(); }
LocalUser& HttpAccountService::local_user() { return impl_->inner.local_user(); }
const CustomData& HttpAccountService::stored_data() { return impl_->inner.stored_data(); }
void HttpAccountService::update_user(Completion done) { impl_->inner.update_user(std::move(done)); }
void HttpAccountService::register_user(const std::string& user_name, const std::string& password,
                                       const std::string& email, Reply done) {
  impl_->inner.register_user(user_name, password, email, std::move(done));
}
void HttpAccountService::log_in(const std::string& user_name, const std::string& password, Reply done) {
  impl_->inner.log_in(user_name, password, std::move(done));
}
void HttpAccountService::reset_password(const std::string& user_name, Reply done) {
  impl_->inner.reset_password(user_name, std::move(done));
}
void HttpAccountService::confirm_reset(const std::string& user_name, const std::string& reset_code,
                                       const std::string& new_password, Reply done) {
  impl_->inner.confirm_reset(user_name, reset_code, new_password, std::move(done));
}
bool HttpAccountService::has_saved_session() const { return false; }
void HttpAccountService::resume_session(Reply done) { impl_->inner.resume_session(std::move(done)); }
void HttpAccountService::log_out(Completion done) { impl_->inner.log_out(std::move(done)); }
void HttpAccountService::deliver_completions() { impl_->inner.deliver_completions(); }
size_t HttpAccountService::in_flight() const { return 0; }
size_t HttpAccountService::renewals() const { return 0; }
const std::string& HttpAccountService::session_file_error() const {
  static const std::string none;
  return none;
}

}  // namespace rf::backend
