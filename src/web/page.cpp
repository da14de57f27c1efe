/*
 * Carries the game's calls into JavaScript in two layers: functions with JavaScript bodies, and
 * C++ wrappers that turn views, sizes, flags and enums into the addresses and numbers those bodies
 * take. Text crosses as an address and a byte length and is decoded during the call, so a view
 * need only live until the call returns. Of these calls, wait() alone suspends the program.
 */
#include "web/page.h"

#include <emscripten.h>

#include <string>

// The page's side of each call is in page.js (velloraPage); these only pass the arguments on.

// clang-format off
EM_JS(void, vellora_page_show_picture, (const std::uint32_t* rgba), {
  velloraPage.showPicture(rgba);
});
// The lengths are needed because a string_view need not end in a zero. Decoding stops at the
// length or at a zero byte, whichever comes first.
EM_JS(void, vellora_page_set_hint, (const char* keys, int keys_length, const char* touch, int touch_length), {
  velloraPage.setHint(UTF8ToString(keys, keys_length), UTF8ToString(touch, touch_length));
});
EM_JS(void, vellora_page_log_error, (const char* text, int length), {
  console.error(UTF8ToString(text, length));
});
// `fields` is a byte address with room for four ints. HEAP32 counts in 4-byte steps, hence the
// shift: address 1000 is index 250.
EM_JS(void, vellora_page_local_time, (int* fields), {
  const now = new Date();
  HEAP32[(fields >> 2) + 0] = now.getHours();
  HEAP32[(fields >> 2) + 1] = now.getMinutes();
  HEAP32[(fields >> 2) + 2] = now.getSeconds();
  HEAP32[(fields >> 2) + 3] = Math.floor(now.getMilliseconds() / 10);
});
EM_JS(double, vellora_page_now_ms, (), {
  return performance.now();
});
// The await suspends the C++ stack until the sleep's promise settles, so the browser can run its
// event handlers meanwhile.
EM_ASYNC_JS(void, vellora_page_wait, (double timeout_ms), {
  await velloraPage.sleep(timeout_ms);
});
EM_JS(int, vellora_page_sound_rate, (), {
  return velloraPage.soundRate();
});
EM_JS(void, vellora_page_play_sound, (const float* samples, int count, int starts, int stream), {
  velloraPage.playSound(samples, count, starts !== 0, stream);
});
EM_JS(void, vellora_page_set_wait_kind, (int answer), {
  velloraPage.setWaitKind(answer ? 'answer' : 'key');
});
EM_JS(void, vellora_reader_line, (const char* text, int length), {
  velloraReader.line(UTF8ToString(text, length));
});
EM_JS(void, vellora_reader_wait_begins, (int answer, const char* text, int length), {
  velloraReader.waitBegins(answer !== 0, UTF8ToString(text, length));
});
EM_JS(void, vellora_reader_answer, (const char* text, int length), {
  velloraReader.answerEdited(UTF8ToString(text, length));
});
EM_JS(void, vellora_reader_wait_ends, (const char* text, int length), {
  velloraReader.waitEnds(UTF8ToString(text, length));
});
// clang-format on

namespace vellora::web::page {

void showPicture(const std::uint32_t* rgba) {
  vellora_page_show_picture(rgba);
}

void setHint(std::string_view keys, std::string_view touch) {
  vellora_page_set_hint(keys.data(), static_cast<int>(keys.size()), touch.data(),
                        static_cast<int>(touch.size()));
}

void logError(std::string_view text) {
  vellora_page_log_error(text.data(), static_cast<int>(text.size()));
}

// The slots must keep the order the JavaScript writes them in. The last holds hundredths, 0 to 99:
// 14:05:09.987 gives 14, 5, 9, 98.
LocalTime localTime() {
  int fields[4] = {};
  vellora_page_local_time(fields);
  return LocalTime{fields[0], fields[1], fields[2], fields[3]};
}

double nowMs() {
  return vellora_page_now_ms();
}

void wait(double timeout_ms) {
  vellora_page_wait(timeout_ms);
}

int soundRateHz() {
  return vellora_page_sound_rate();
}

// `count` is in samples, not bytes.
void playSound(const float* samples, std::size_t count, bool starts, int stream) {
  vellora_page_play_sound(samples, static_cast<int>(count), starts ? 1 : 0, stream);
}

void setWaitKind(TranscriptListener::Wait wait) {
  vellora_page_set_wait_kind(wait == TranscriptListener::Wait::answer ? 1 : 0);
}

void readerLine(std::string_view text) {
  vellora_reader_line(text.data(), static_cast<int>(text.size()));
}

void readerWaitBegins(bool answer, std::string_view prompt) {
  vellora_reader_wait_begins(answer ? 1 : 0, prompt.data(), static_cast<int>(prompt.size()));
}

void readerAnswer(std::string_view answer) {
  vellora_reader_answer(answer.data(), static_cast<int>(answer.size()));
}

void readerWaitEnds(std::string_view line) {
  vellora_reader_wait_ends(line.data(), static_cast<int>(line.size()));
}

}  // namespace vellora::web::page
