// Placeholder until the tone player lands.
#include "console/tone_player.h"

namespace vellora {
TonePlayer::TonePlayer(Drive drive) : drive_(drive) {}
void TonePlayer::playTone(int, Real, std::source_location) {}
// The hook is optional: calling an empty std::function would throw std::bad_function_call, so
// without one a beep does nothing.
void TonePlayer::beep() {
  if (bell_) bell_();
}
void TonePlayer::stopAllTones() {}
void TonePlayer::setBeforeWait(std::function<void()> hook) { before_wait_ = std::move(hook); }
// Replaces the hook set before; passing an empty function turns beep() back into a no-op.
void TonePlayer::setBell(std::function<void()> hook) { bell_ = std::move(hook); }
SpeakerState TonePlayer::tick() { return {}; }
SpeakerState TonePlayer::speaker() const { return {}; }
bool TonePlayer::active() const { return false; }
// Returns false at once and does not block.
bool TonePlayer::waitUntilActive() { return false; }
void TonePlayer::requestStop(int) {}
int TonePlayer::waitingCount() const { return 0; }
int TonePlayer::ticksLeft() const { return 0; }
int TonePlayer::queueBytesUsed() const { return 0; }
int TonePlayer::tickPhase() const { return 8; }
std::uint64_t TonePlayer::ticksRun() const { return 0; }
}  // namespace vellora
