#pragma once

namespace vellora {

// A bell that sounds on a sound device of its own, for a front end with no bell to ring (the window).
// It holds the device only while it rings: the owner's wait wakes when msUntilDone() says and calls
// closeIfDone(). Used on one thread only. The runner hands one to the front end that needs it.
class BellSound {
 public:
  virtual ~BellSound() = default;
  // Sounds the console's bell, without waiting for it to play; silent without a sound device.
  virtual void ring() = 0;
  // Milliseconds until the ringing bell can be closed, or -1 while it is quiet.
  virtual int msUntilDone() const = 0;
  // Gives the device back once it has played what was queued.
  virtual void closeIfDone() = 0;
  // Gives the device back at once.
  virtual void close() = 0;
};

}  // namespace vellora
