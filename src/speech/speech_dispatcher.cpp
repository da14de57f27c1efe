#include "speech/speech_dispatcher.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <string_view>

#include "posix/thread_signals.h"

namespace vellora::speech {

namespace {

// The few declarations of libspeechd's interface that are used here, as its header gives them:
// the connection is only passed back, and the enumerations are plain ints.
struct SpdConnection;
using SpdOpen2 = SpdConnection* (*)(const char* client_name, const char* connection_name,
                                    const char* user_name, int mode, const void* address, int autospawn,
                                    char** error_result);
using SpdSay = int (*)(SpdConnection* connection, int priority, const char* text);
using SpdClose = void (*)(SpdConnection* connection);

constexpr int kModeSingle = 0;       // SPD_MODE_SINGLE: no thread of the library's own
constexpr int kPriorityMessage = 2;  // SPD_MESSAGE
constexpr int kPriorityText = 3;     // SPD_TEXT
constexpr const char* kLibrary = "libspeechd.so.2";

struct Library {
  SpdOpen2 open2 = nullptr;
  SpdSay say = nullptr;
  SpdSay say_char = nullptr;
  SpdClose close = nullptr;
};

// Whitespace of any kind as single spaces, none at the ends: a message fit for one line.
std::string oneLine(std::string_view text) {
  std::string line;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (!blank) {
      line += c;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  return line;
}

template <class Function>
bool find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  return function != nullptr;
}

// A server that hangs holds the speaker's thread inside the library, for good: the program may end
// with it there. The thread uses nothing but its own copy of the functions, the connection and the
// library, which is never unloaded. libspeechd 0.11 reads its replies through a stdio stream, whose
// lock that thread then holds; exit() of the C library here (glibc 2.36) flushes the streams
// without taking their locks, so it does not wait for that one.
class SpeechDispatcherVoice final : public Voice {
 public:
  SpeechDispatcherVoice(const Library& library, SpdConnection* connection)
      : library_(library), connection_(connection) {}
  ~SpeechDispatcherVoice() override { library_.close(connection_); }
  SpeechDispatcherVoice(const SpeechDispatcherVoice&) = delete;
  SpeechDispatcherVoice& operator=(const SpeechDispatcherVoice&) = delete;

  // A failed call loses one utterance; the server may be back for the next.
  void say(const Utterance& utterance) override {
    switch (utterance.kind) {
      case Utterance::Kind::line:
        library_.say(connection_, kPriorityMessage, utterance.text.c_str());
        break;
      case Utterance::Kind::answer:
        library_.say(connection_, kPriorityText, utterance.text.c_str());
        break;
      case Utterance::Kind::key:
        library_.say_char(connection_, kPriorityText, utterance.text.c_str());
        break;
    }
  }

 private:
  const Library library_;
  SpdConnection* const connection_;
};

// A connection to the server, or the library's reason why there is none.
SpdConnection* openConnection(const Library& library, bool autospawn, std::string& reason) {
  char* error = nullptr;
  SpdConnection* connection =
      library.open2("vellora", "main", nullptr, kModeSingle, nullptr, autospawn ? 1 : 0, &error);
  reason = error != nullptr ? oneLine(error) : "";
  std::free(error);
  return connection;
}

VoiceOpening openVoice() {
  // Never closed: the library's own dependencies keep state for the whole process.
  void* handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    return {nullptr, std::string("vellora: no speech: ") + kLibrary +
                         " cannot be loaded; install speech-dispatcher to hear the game"};
  }
  Library library;
  if (!find(handle, "spd_open2", library.open2) || !find(handle, "spd_say", library.say) ||
      !find(handle, "spd_char", library.say_char) || !find(handle, "spd_close", library.close)) {
    return {nullptr, std::string("vellora: no speech: ") + kLibrary + " is not the library it should be"};
  }
  std::string reason;
  SpdConnection* connection = openConnection(library, false, reason);
  if (connection == nullptr) {
    // No server listens: the library starts one, as its configuration allows. That server inherits
    // this thread's signal mask (the main thread's), and must be stoppable as any server is, so the
    // program's stop signals are let through while it starts. One that comes meanwhile may end the
    // program here rather than through the main thread: with the same status, and a window has
    // nothing to give back. A server that listens already is waited for with them blocked.
    const sigset_t stop_signals = stopSignalSet();
    sigset_t mask;
    pthread_sigmask(SIG_UNBLOCK, &stop_signals, &mask);
    connection = openConnection(library, true, reason);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  }
  if (connection == nullptr) {
    return {nullptr, "vellora: no speech: speech-dispatcher cannot be reached" +
                         (reason.empty() ? std::string() : " (" + reason + ")")};
  }
  return {std::make_unique<SpeechDispatcherVoice>(library, connection), ""};
}

}  // namespace

VoiceSource speechDispatcher() {
  return {openVoice, "vellora: no speech: speech-dispatcher does not answer"};
}

}  // namespace vellora::speech
