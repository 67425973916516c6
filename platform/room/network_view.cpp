#include "platform/room/network_view.h"

#include "platform/room/room_client.h"

namespace rf::room {

bool NetworkView::is_mine() const {
  if (!room_) return true;  // a view outside any room service acts for itself
  // Owner 0 leaves the decision to the master client, so a change of master moves it without
  // touching the view.
  if (owner_ != 0) return room_->local_actor() == owner_;
  return room_->is_master();
}

void NetworkView::on_call(std::string method, CallHandler handler) { handlers_.emplace_back(std::move(method), std::move(handler)); }

bool NetworkView::receive_call(std::string_view method, const CallInfo& info, const CallArgs& args) {
  bool handled = false;
  // Copy: a handler may destroy the object or register more handlers.
  const auto handlers = handlers_;
  // No stop at the first match: each handler of the method runs, in order of registration.
  for (const auto& [name, fn] : handlers)
    if (name == method) {
      fn(info, args);
      handled = true;
    }
  return handled;
}

void NetworkView::call_all(std::string_view method, CallArgs args) {
  if (room_) room_->send_call(*this, method, CallTarget::All, 0, args);
}

void NetworkView::call_others(std::string_view method, CallArgs args) {
  if (room_) room_->send_call(*this, method, CallTarget::Others, 0, args);
}

void NetworkView::call_player(ActorId actor, std::string_view method, CallArgs args) {
  if (!room_) return;
  // Nobody to address (a room-owned shooter): the call goes to every other peer instead.
  if (actor == 0)
    room_->send_call(*this, method, CallTarget::Others, 0, args);
  else
    room_->send_call(*this, method, CallTarget::Actor, actor, args);
}

void NetworkView::on_create() {
  if (RoomClient* rc = Behaviour::room()) rc->view_created(*this);
}

void NetworkView::on_destroy() {
  if (room_) room_->view_destroyed(*this);
}

int32_t value_int(const std::vector<Value>& v, size_t i, int32_t fallback) {
  if (i >= v.size()) return fallback;
  if (const auto* n = std::get_if<int32_t>(&v[i])) return *n;
  // A float is cut toward zero: 2.9 reads as 2.
  if (const auto* f = std::get_if<float>(&v[i])) return static_cast<int32_t>(*f);
  return fallback;
}

std::string value_text(const std::vector<Value>& v, size_t i) {
  if (i >= v.size()) return {};
  if (const auto* s = std::get_if<std::string>(&v[i])) return *s;
  if (const auto* n = std::get_if<int32_t>(&v[i])) return std::to_string(*n);
  return {};
}

::rf::Vec3 value_vec3(const std::vector<Value>& v, size_t i) {
  if (i < v.size())
    if (const auto* p = std::get_if<Vec3>(&v[i])) return {p->x, p->y, p->z};
  return {};
}

Value value_of(::rf::Vec3 v) { return Vec3{v.x, v.y, v.z}; }

}  // namespace rf::room
