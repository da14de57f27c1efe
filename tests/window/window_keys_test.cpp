// Every key of the key table works in the window as it does in the terminal: the screens of the
// window, typed at with xdotool, match those of the console's model given the keys the table names.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

#include "window/window_fixture.h"

namespace vellora::window_test {
namespace {

const Step kSpace = pressed("space", Key::chr(' '));

Key kind(KeyKind k, std::uint8_t code = 0) {
  return Key::of(k, code);
}

class WindowKeys : public WindowTest {};

TEST_F(WindowKeys, EditingKeysCtrlKeysFunctionKeysAndTheKeypad) {
  if (!startServer()) {
    return;
  }
  // The bet at the end deals the cards of the time the console's model is set to.
  GameLaunch launch;
  launch.frozen_time = "12:00:00";
  startGame(launch);
  const std::vector<Step> steps = {
      kSpace,
      typed("123"),
      pressed("Home", kind(KeyKind::home)),
      typed("9"),
      pressed("End", kind(KeyKind::end)),
      pressed("ctrl+k", Key::chr(11)),
      pressed("ctrl+n", Key::chr(14)),
      pressed("BackSpace", kind(KeyKind::backspace)),
      pressed("ctrl+h", Key::chr(8)),
      typed("45"),
      pressed("Left", kind(KeyKind::left)),
      pressed("Left", kind(KeyKind::left)),
      pressed("Delete", kind(KeyKind::del)),
      pressed("Insert", kind(KeyKind::insert)),
      typed("7"),
      pressed("ctrl+bracketright", Key::chr(29)),
      pressed("ctrl+backslash", Key::chr(28)),
      pressed("Right", kind(KeyKind::right)),
      pressed("ctrl+r", Key::chr(18)),
      pressed("Tab", Key::chr(9)),
      pressed("ctrl+i", Key::chr(9)),
      pressed("ctrl+u", Key::chr(21)),
      typed("ab cd ef"),
      pressed("ctrl+Left", kind(KeyKind::ctrlLeft)),
      pressed("ctrl+b", Key::chr(2)),
      pressed("ctrl+Right", kind(KeyKind::ctrlRight)),
      pressed("ctrl+f", Key::chr(6)),
      pressed("ctrl+Home", kind(KeyKind::ctrlHome)),
      pressed("ctrl+e", Key::chr(5)),
      pressed("ctrl+End", kind(KeyKind::ctrlEnd)),
      pressed("Escape", Key::chr(27)),
      // Ctrl and Alt combinations: SDL also sends text for some of them, which must not be typed.
      pressed("ctrl+a", Key::chr(1)),
      pressed("ctrl+z", Key::chr(26)),
      pressed("alt+a", kind(KeyKind::alt, 'a')),
      pressed("ctrl+minus", Key::chr(31)),
      pressed("ctrl+2", Key::chr(0)),
      pressed("ctrl+6", Key::chr(30)),
      pressed("ctrl+1", std::vector<Key>{}),
      pressed("ctrl+j", Key::chr(10)),
      pressed("F1", kind(KeyKind::function, 1)),
      pressed("shift+F1", kind(KeyKind::modifiedFunction, 1)),
      pressed("ctrl+F12", kind(KeyKind::modifiedFunction, 12)),
      pressed("Up", kind(KeyKind::up)),
      pressed("Shift_L", std::vector<Key>{}),
      // The keypad: without Num Lock its 7 is Home; its digits type their own characters (xdotool
      // switches Num Lock on for them, and leaves it on).
      pressed("KP_Home", kind(KeyKind::home)),
      pressed("KP_1", Key::chr('1')),
      pressed("KP_Add", Key::chr('+')),
      pressed("KP_Multiply", Key::chr('*')),
      Step{{"keydown", "alt", "key", "KP_6", "KP_5", "keyup", "alt"}, {Key::chr('A')}},
      // Characters the keyboard has no key for (xdotool gives them one for a moment). The window
      // reads the key's character from the keyboard map when it takes the event, so the moment
      // must outlast a busy event loop: at xdotool's 12 ms the map was now and then given back
      // first, and the key typed nothing.
      Step{{"type", "--delay", "250", "é"}, {Key::chr(0x82)}},
      Step{{"type", "--delay", "250", "£"}, {Key::chr(0x9C)}},
      pressed("ctrl+t", Key::chr(20)),
      pressed("KP_Enter", kind(KeyKind::enter)),
      typed("5"),
      pressed("ctrl+t", Key::chr(20)),
      pressed("Return", Key::chr(13)),
  };
  const auto screens = screensAlong(steps);
  ASSERT_EQ(screens.size(), steps.size() + 1);
  EXPECT_TRUE(play(steps, screens));
}

// The keypad types what the X server makes of it, as an xterm on the same display shows: in a
// fresh server (Num Lock off) xdotool sends the digits' keysyms, and the digits are typed, with
// none of the keys taken for a cursor key or Ins.
TEST_F(WindowKeys, TheKeypadTypesTheDigitsTheServerGives) {
  if (!startServer()) {
    return;
  }
  startGame();
  std::vector<Step> steps = {kSpace};
  for (const char digit : std::string_view("1234567890")) {
    steps.push_back(pressed(std::string("KP_") + digit, Key::chr(static_cast<std::uint8_t>(digit))));
  }
  const auto screens = screensAlong(steps);
  ASSERT_EQ(screens.size(), steps.size() + 1);
  EXPECT_TRUE(play(steps, screens));
  // What the window must show: the digits, and the cursor of overwrite mode.
  const ScreenSnapshot& last = screens.back();
  std::string row;
  for (int column = 1; column <= 15; ++column) {
    row += static_cast<char>(last.cell(2, column).code);
  }
  EXPECT_EQ(row, "BET? 1234567890");
  EXPECT_TRUE(last.cursor_shown);
  EXPECT_FALSE(last.cursor_insert);
}

TEST_F(WindowKeys, AHeldKeyRepeats) {
  if (!startServer()) {
    return;
  }
  startGame();
  const auto screens = screensAlong({kSpace});
  ASSERT_TRUE(play({kSpace}, screens));
  ASSERT_TRUE(server->xdotool({"keydown", "7"}));
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(server->xdotool({"keyup", "7"}));
  // The answer is typed on the row below "CREDITS 100".
  const auto window = server->findWindow(kWindowTitle);
  ASSERT_TRUE(window);
  std::string row;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  do {
    const auto picture = pictureIn(server->grabScreen(), window->x, window->y, 1);
    ASSERT_TRUE(picture);
    row = pictureRow(*picture, 2);
  } while (row.find("777") == std::string::npos && std::chrono::steady_clock::now() < deadline);
  EXPECT_NE(row.find("BET? 777"), std::string::npos) << row;
}

}  // namespace
}  // namespace vellora::window_test
