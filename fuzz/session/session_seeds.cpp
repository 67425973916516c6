// Starting scripts of the session target: a relay taking the player through the lobby into a room
// with another player and their objects, then out again.
#include <climits>
#include <cstdlib>

#include "fuzz_seeds.h"
#include "wire.h"

namespace rf::fuzz {

using namespace rf::room;

namespace {

class Script {
 public:
  template <class M>
  Script& packet(const M& message) {
    std::vector<uint8_t> bytes;
    // A seed that does not encode would quietly teach the fuzzer nothing.
    if (!encode(message, bytes)) std::abort();
    out_.push_back(0);
    out_.push_back(uint8_t(bytes.size()));
    out_.push_back(uint8_t(bytes.size() >> 8));
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Script& request(uint8_t which, uint8_t arg = 0) {
    out_.insert(out_.end(), {4, which, arg});
    return *this;
  }
  Script& deliver() {
    out_.push_back(5);
    return *this;
  }
  Script& hold() {
    out_.push_back(6);
    return *this;
  }
  Script& drop(uint8_t cause) {
    out_.insert(out_.end(), {7, cause});
    return *this;
  }
  Input done() const { return out_; }

 private:
  Input out_;
};

Script into_room() {
  Script s;
  // The target has already called connect, so the first deliver takes in the Connected event
  // before Welcome arrives. Request 1 with an odd argument creates room "r", the name the
  // JoinedRoom below answers with.
  s.deliver().packet(Welcome{7, 4096}).packet(JoinedLobby{}).deliver().request(1, 1);
  s.packet(JoinedRoom{"r", 1, 1, 8, true, true, "room_game", {{1, "me", {}}, {2, "other", {{"score", 3}}}}});
  SpawnInfo theirs{2001, "Hero", {1, 2, 0}, {0, 0, 0, 1}, 0, {int32_t(5)}, false, true};
  SpawnInfo box{150, "Box", {}, {0, 0, 0, 1}, 0, {}, true, false};
  s.packet(Instantiated{theirs, 2, 2}).packet(Instantiated{box, 0, 0}).deliver();
  return s;
}

}  // namespace

std::vector<Input> seeds() {
  std::vector<Input> out;
  out.push_back(into_room().done());
  {
    Script s = into_room();
    static const uint8_t state[] = {1, 2, 3, 4};
    s.request(5, 1).packet(PlayerJoined{{3, "third", {}}}).packet(PropertyChanged{2, {"score", 9}});
    s.packet(NicknameChanged{2, "renamed"}).packet(OwnerChanged{150, 1}).packet(RemoteCallRelayed{2, 150, "Hit", {int32_t(1)}});
    s.packet(OwnershipRequested{150, 2}).packet(RemoteCallRelayed{2, 150, "AddScore", {}});
    s.packet(StateRelayed{2001, ByteView(state)}).packet(TransformRelayed{2001, {9, {1, 1, 0}, {0, 0, 0, 1}, 0}});
    // The hold polls without taking events, so those up to the scene change can still be waiting
    // when the packets after it are handled by the final deliver.
    s.packet(SceneChanged{"room_loading"}).hold().packet(MasterChanged{2}).packet(PlayerObjectsDestroyed{2});
    s.packet(PlayerLeft{2}).packet(Destroyed{150}).packet(AllObjectsDestroyed{}).deliver();
    s.request(4).packet(LeftRoom{}).packet(JoinedLobby{}).deliver();
    out.push_back(s.done());
  }
  {
    Script s = into_room();
    // 150 is even, so request 7 becomes answer_ownership with 150 % 4 = 2 and true; an odd
    // argument would request ownership instead. The view is 150, the box, unless an object 1150
    // exists.
    s.request(7, 150).packet(OperationFailed{uint8_t(MessageKind::RequestOwnership), "no"}).request(8, 150);
    // After the loss, request 0 connects again, and its Connected event is delivered before the
    // second Welcome, which carries a new first number.
    s.packet(Kick{6, "bye"}).drop(0).deliver().request(0).deliver().packet(Welcome{8, 300}).deliver();
    out.push_back(s.done());
  }
  {
    Script s;
    s.deliver().packet(Welcome{1, 4096}).packet(JoinedLobby{}).request(3).packet(JoinRandomFailed{"none"});
    // Request 14 with 1 turns offline mode on, so the room and the object that follow are
    // requested with no relay packets in the script; 14 with 0 turns it off again.
    s.request(2).packet(OperationFailed{uint8_t(MessageKind::JoinRoom), "full"}).deliver().request(14, 1);
    s.request(1, 1).request(5, 0).deliver().request(14, 0).deliver();
    out.push_back(s.done());
  }
  {
    // Actor numbers the relay never hands out: the player's id range must not overflow.
    Script s;
    s.deliver().packet(Welcome{1, 4096}).packet(JoinedLobby{}).deliver().request(1, 1);
    s.packet(JoinedRoom{"r", INT32_MAX, INT32_MAX, 8, true, true, "", {{INT32_MAX, "me", {}}}}).deliver();
    s.request(5, 0).packet(PlayerObjectsDestroyed{INT32_MAX}).packet(PlayerObjectsDestroyed{2000001}).deliver();
    out.push_back(s.done());
  }
  return out;
}

std::vector<std::string> tokens() {
  using namespace std::string_literals;
  // The s suffix keeps zero bytes, at which a plain literal would end. The first four are whole
  // steps: deliver, hold, create a room, and a drop with cause 0. The last two are the largest and
  // smallest 32-bit signed integers, little-endian.
  return {"\x05"s, "\x06"s, "\x04\x01\x01"s, "\x07\x00"s, "\xff\xff\xff\x7f"s, "\x00\x00\x00\x80"s};
}

}  // namespace rf::fuzz
