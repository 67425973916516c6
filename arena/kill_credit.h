#pragma once
// Rewarding a kill: the victim's owner sends "AddScore" on the shooter's networked object to the
// peer that runs the shooter. That is the shooter's owner; for a bot the room still owns, nobody
// owns it, so the call goes to the master client, which runs such bots (addressed to nobody, the
// room service would hand it to every other peer and never back to the sender, and a master
// victim's reward would be lost).
namespace rf {

class Engine;
class SceneObject;

// False when there is nobody to reward: the shooter is gone or carries no collector or view.
bool credit_kill(Engine& engine, SceneObject* shooter);

}  // namespace rf
