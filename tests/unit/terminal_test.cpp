/*
 * Runs the Terminal against a real pseudo-terminal and checks the keys it decodes, the modes it
 * sets and gives back, and the control sequences it writes. The fixture opens the pair; a reader
 * thread gathers whatever arrives on the master side, and tests wait for expected text in it.
 * Tests that need only later output note outputSize() before an action and search from there.
 * Where a call blocks, a second thread plays the user and is joined before the test ends.
 */
#include "terminal/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/run_error.h"
#include "front_end/native_front_end.h"
#include "screen/text_screen.h"
#include "support/key_print.h"

namespace vellora::terminal {

namespace {

using namespace std::chrono_literals;

// The Terminal on the slave side of a pseudo-terminal; the test plays the terminal emulator on the
// master side, typing bytes and collecting what the program writes.
class PtyTerminal : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TERM", "xterm-256color", 1);
    // Values for these two in the environment can take precedence over the size the pty reports,
    // and the tests rely on the latter.
    unsetenv("LINES");
    unsetenv("COLUMNS");
    std::setlocale(LC_ALL, "C.UTF-8");
    // Made before the thread starts, since the reader polls it from the beginning.
    ASSERT_EQ(::pipe(stop_reader_), 0);
    struct winsize size {};
    // 30 rows by 80 columns is enough for the whole screen, so present() does not stop at the
    // notice about size unless a test resizes.
    size.ws_row = 30;
    size.ws_col = 80;
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    reader_ = std::thread([this] { collectOutput(); });
  }

  void TearDown() override {
    // The terminal goes first, while the slave is open for giving the modes back and the reader
    // still takes up what is written. The reader is joined next, and the descriptors it polls are
    // closed last.
    terminal_.reset();
    stopReader();
    for (const int fd : {master_, slave_, stop_reader_[0], stop_reader_[1]}) {
      // A descriptor is -1 when SetUp stopped early or hangUp() has closed the master already.
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }

  Terminal& openTerminal() {
    // The new Terminal is constructed before the assignment destroys an old one, so a test that
    // opens several in turn closes each before the next.
    terminal_ = std::make_unique<Terminal>(slave_, slave_);
    terminal_->display().open(std::source_location::current());
    return *terminal_;
  }

  void send(const std::string& bytes) const {
    // A failing ASSERT returns from this function only; the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  void resize(int rows, int columns) const {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // Setting the size on the master side changes what the slave side reports, as both share one
    // window size.
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
    // The pty is not the test's controlling terminal, so the kernel does not signal the change.
    ::kill(::getpid(), SIGWINCH);
  }

  std::string output() {
    std::lock_guard lock(mutex_);
    return output_;
  }

  std::size_t outputSize() {
    // The reader may be adding to the text at any moment, so even its length is read under the
    // lock.
    std::lock_guard lock(mutex_);
    return output_.size();
  }

  std::string outputText() {
    std::lock_guard lock(mutex_);
    return output_;
  }

  // True once `needle` has appeared in the output after `from`; gives up after a generous while so
  // that a fault fails the test instead of hanging it.
  bool waitForOutput(const std::string& needle, std::size_t from = 0) {
    std::unique_lock lock(mutex_);
    // Each wake-up searches again from the same place, so a sequence that arrived split over two
    // reads is still found.
    return changed_.wait_for(lock, 5s, [&] { return output_.find(needle, from) != std::string::npos; });
  }

  void hangUp() {
    // The reader is joined before the close, so it never polls or reads a descriptor that is
    // closed or has been given out anew.
    stopReader();
    ::close(master_);
    master_ = -1;
  }

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<Terminal> terminal_;

 private:
  void collectOutput() {
    char bytes[4096];
    for (;;) {
      // The wait has no time limit; a byte in the second descriptor, the stop pipe, is what ends
      // it on request.
      pollfd fds[2] = {{master_, POLLIN, 0}, {stop_reader_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) {
        return;
      }
      const ssize_t n = ::read(master_, bytes, sizeof bytes);
      if (n <= 0) {
        return;
      }
      // Locked only after the read, so a reader waiting for output never holds up a test that
      // looks at the text.
      std::lock_guard lock(mutex_);
      output_.append(bytes, static_cast<std::size_t>(n));
      changed_.notify_all();
    }
  }

  void stopReader() {
    // After hangUp() the thread is joined already, and TearDown's second call then does nothing.
    if (reader_.joinable()) {
      [[maybe_unused]] const ssize_t n = ::write(stop_reader_[1], "x", 1);
      reader_.join();
    }
  }

  int stop_reader_[2] = {-1, -1};
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
};

// Takes an int so that the tables can give plain numbers or letters; codes must stay within 0 to
// 255.
Key chr(int code) {
  return Key::chr(static_cast<std::uint8_t>(code));
}
Key of(KeyKind kind, int code = 0) {
  return Key::of(kind, static_cast<std::uint8_t>(code));
}

TEST_F(PtyTerminal, DecodesWhatTerminalsSendAsWholeKeys) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;  // written with `gap` between them
    std::vector<Key> keys;
    // Pieces sent 5 ms apart must still be joined into one key. The lone Esc uses 150 ms instead,
    // because the closing 'z' would otherwise follow so soon that the two could be read as Alt-z.
    std::chrono::milliseconds gap = 5ms;
  };
  // Each sequence must come out as whole keys: a known one as its key, an unknown one as a single
  // `unknown` rather than as loose characters. The same holds for a UTF-8 character sent in two
  // pieces, 0xC3 and 0xA9, which is one é, 0x82 in the code page. Alt-a is written as two adjacent
  // literals since "\x1ba" would be read as one longer hex escape, and the string with Ctrl-@
  // gives its length because it holds a zero byte.
  const Case cases[] = {
      {"xterm Ctrl-Left", {"\x1b[1;5D"}, {of(KeyKind::ctrlLeft)}},
      {"split inside the parameters", {"\x1b[1;", "5C"}, {of(KeyKind::ctrlRight)}},
      {"split right after Esc", {"\x1b", "[1;5F"}, {of(KeyKind::ctrlEnd)}},
      {"Ctrl-Home, Ctrl-PgUp, Ctrl-PgDn",
       {"\x1b[1;5H\x1b[5;5~\x1b[6;5~"},
       {of(KeyKind::ctrlHome), of(KeyKind::ctrlPageUp), of(KeyKind::ctrlPageDown)}},
      {"cursor keys in both modes",
       {"\x1bOA\x1bOB\x1b[C\x1b[D"},
       {of(KeyKind::up), of(KeyKind::down), of(KeyKind::right), of(KeyKind::left)}},
      {"Home and End as xterm, VT220 and Linux send them",
       {"\x1bOH\x1b[F\x1b[1~\x1b[4~"},
       {of(KeyKind::home), of(KeyKind::end), of(KeyKind::home), of(KeyKind::end)}},
      {"Ins, Del, PgUp, PgDn",
       {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
       {of(KeyKind::insert), of(KeyKind::del), of(KeyKind::pageUp), of(KeyKind::pageDown)}},
      {"F1, F5, F12 and the Linux console's F1, F5",
       {"\x1bOP\x1b[15~\x1b[24~\x1b[[A\x1b[[E"},
       {of(KeyKind::function, 1), of(KeyKind::function, 5), of(KeyKind::function, 12),
        of(KeyKind::function, 1), of(KeyKind::function, 5)}},
      {"Shift-F5, Ctrl-F1, Alt-F12",
       {"\x1b[15;2~\x1b[1;5P\x1b[24;3~"},
       {of(KeyKind::modifiedFunction, 5), of(KeyKind::modifiedFunction, 1),
        of(KeyKind::modifiedFunction, 12)}},
      {"rxvt Ctrl-Left, Shift-Tab, keypad Enter",
       {"\x1bOd\x1b[Z\x1bOM"},
       {of(KeyKind::ctrlLeft), of(KeyKind::shiftTab), of(KeyKind::enter)}},
      {"Alt with a letter and a digit",
       {"\x1b"
        "a",
        "\x1b"
        "5"},
       {of(KeyKind::alt, 'a'), of(KeyKind::alt, '5')}},
      {"unknown control sequence", {"\x1b[99;9z"}, {of(KeyKind::unknown)}},
      {"unknown sequence arriving in pieces", {"\x1b[12", "3;4", "~"}, {of(KeyKind::unknown)}},
      {"unknown SS3 sequence", {"\x1bOz"}, {of(KeyKind::unknown)}},
      {"lone Esc", {"\x1b"}, {chr(27)}, 150ms},
      {"UTF-8 characters of the code page",
       {"é", "░", "ñ£", "\xc3", "\xa9"},
       {chr(0x82), chr(0xB0), chr(0xA4), chr(0x9C), chr(0x82)}},
      {"UTF-8 character outside the code page", {"€"}, {of(KeyKind::unknown)}},
      {"flow control, suspend and literal-next keys are plain characters",
       {"\x13\x11\x1a\x16\x0f\x03\x1c"},
       {chr(19), chr(17), chr(26), chr(22), chr(15), chr(3), chr(28)}},
      {"Enter, Ctrl-J, Tab, Ctrl-@", {std::string("\r\n\t\0", 4)}, {chr(13), chr(10), chr(9), chr(0)}},
      {"Backspace as DEL and as ^H", {"\x7f\x08"}, {of(KeyKind::backspace), of(KeyKind::backspace)}},
  };
  // Terminal emulators send these whatever the terminal description of $TERM lists.
  for (const char* term : {"xterm-256color", "screen-256color", "tmux-256color", "linux"}) {
    SCOPED_TRACE(term);
    // Set before the terminal is opened, so that it is opened for this type.
    setenv("TERM", term, 1);
    Terminal& terminal = openTerminal();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Typing on another thread lets waitKey already be waiting when the later pieces of a
      // sequence arrive.
      std::thread typist([&] {
        for (const std::string& chunk : c.chunks) {
          send(chunk);
          std::this_thread::sleep_for(c.gap);
        }
        // A following plain key shows that no fragment of the sequence was left behind.
        send("z");
      });
      for (const Key& expected : c.keys) {
        EXPECT_EQ(terminal.keys().waitKey(), expected);
      }
      EXPECT_EQ(terminal.keys().waitKey(), chr('z'));
      // Joined within the case, as the thread refers to the case and must not mix its bytes with
      // those of the next.
      typist.join();
    }
    // After all the cases no key may be left over, not even one that the check for 'z' did not
    // uncover.
    EXPECT_FALSE(terminal.keys().keyWaiting());
    terminal.close();
  }
}

TEST_F(PtyTerminal, TakesRawModesAndGivesTheTerminalBackAsFound) {
  struct termios before {};
  ASSERT_EQ(::tcgetattr(slave_, &before), 0);
  Terminal& terminal = openTerminal();

  struct termios during {};
  ASSERT_EQ(::tcgetattr(slave_, &during), 0);
  // With IXON set the terminal would swallow Ctrl-S and Ctrl-Q as flow control, and ICRNL would
  // turn Enter (13) into Ctrl-J (10), which the editor tells apart.
  EXPECT_EQ(during.c_iflag & (IXON | ICRNL), 0u) << "Ctrl-S/Ctrl-Q and Enter must reach the editor";
  // ISIG would turn Ctrl-C and Ctrl-Z into signals, IEXTEN would take Ctrl-V, and ICANON would
  // hold keys back until a line is complete.
  EXPECT_EQ(during.c_lflag & (ISIG | IEXTEN | ICANON | ECHO), 0u) << "Ctrl-C/Z/V/O must reach the editor";

  terminal.close();
  terminal.close();  // a second close does nothing
  struct termios after {};
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  // Compared one by one so that a failure names the control character that was not given back.
  for (std::size_t i = 0; i < NCCS; ++i) {
    EXPECT_EQ(after.c_cc[i], before.c_cc[i]) << "c_cc[" << i << "]";
  }
  EXPECT_FALSE(terminal.isOpen());
}

TEST_F(PtyTerminal, WithoutAUsableTerminalConstructionFailsAndLeavesItAlone) {
  struct termios before {};
  ASSERT_EQ(::tcgetattr(slave_, &before), 0);
  int pipe_fds[2] = {-1, -1};
  // A pipe is an open, writable descriptor that is not a terminal, so the first case fails for
  // that reason alone.
  ASSERT_EQ(::pipe(pipe_fds), 0);
  struct Case {
    const char* what;
    int fd;
    const char* term;  // null: TERM not set
    const char* message;
  };
  const Case cases[] = {
      {"not a terminal", pipe_fds[1], "xterm-256color",
       "vellora: no terminal to play in (the display given is not a terminal)"},
      {"TERM not set", slave_, nullptr,
       "vellora: TERM is not set, so the type of the terminal is not known; set it to the terminal's type, "
       "for example TERM=xterm-256color"},
      {"TERM empty", slave_, "",
       "vellora: TERM is not set, so the type of the terminal is not known; set it to the terminal's type, "
       "for example TERM=xterm-256color"},
      {"terminal type without a description", slave_, "no-such-terminal",
       "vellora: unknown terminal type \"no-such-terminal\" (there is no terminal description for it); set "
       "TERM to the terminal's type, for example TERM=xterm-256color"},
      {"terminal that cannot place the cursor", slave_, "dumb",
       "vellora: the terminal type \"dumb\" cannot place the cursor or clear the screen, which the game "
       "needs; play in a terminal that can, for example with TERM=xterm-256color"},
  };
  // The messages are compared in full because the player sees them: each has to say what is wrong,
  // and those about TERM give an example to set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // setenv takes no null value, so the unset case needs a call of its own.
    if (c.term == nullptr) {
      unsetenv("TERM");
    } else {
      setenv("TERM", c.term, 1);
    }
    try {
      Terminal terminal(c.fd, c.fd);
      ADD_FAILURE() << "construction succeeded";
    } catch (const StartupError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // The modes must be untouched after all the failed constructions, not only after the last.
  struct termios after {};
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(outputSize(), 0u) << "nothing may be written to the terminal";
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST_F(PtyTerminal, EmergencyRestoreGivesBackModesAndScreen) {
  struct termios before {};
  ASSERT_EQ(::tcgetattr(slave_, &before), 0);
  Terminal& terminal = openTerminal();
  TextScreen screen;
  screen.initScreen();
  terminal.display().present(screen);
  // Taken after the screen was shown, so that only what emergencyRestore writes can match below.
  const std::size_t mark = outputSize();
  terminal.emergencyRestore();
  // Read straight after the call, without close(): the modes have to be back by the time
  // emergencyRestore returns.
  struct termios after {};
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  // The first sequence leaves the alternate screen and the second shows the cursor again.
  EXPECT_TRUE(waitForOutput("\x1b[?1049l", mark));
  EXPECT_TRUE(waitForOutput("\x1b[?25h", mark));
}

TEST_F(PtyTerminal, UsesTheAlternateScreenAndLeavesItOnClose) {
  Terminal& terminal = openTerminal();
  TextScreen screen;
  screen.initScreen();
  // The two bytes are code page 437 shades and must reach the terminal as the UTF-8 characters ░
  // and ▒.
  screen.printText("\xB0\xB1", PrintEnding::stay);
  terminal.display().present(screen);
  EXPECT_TRUE(waitForOutput("\x1b[?1049h"));
  EXPECT_TRUE(waitForOutput("\x1b[?25l"));
  EXPECT_TRUE(waitForOutput("░▒"));

  std::size_t mark = outputSize();
  // The mark taken just before makes sure the bell found is the one rung here.
  terminal.display().bell();
  EXPECT_TRUE(waitForOutput("\a", mark));

  mark = outputSize();
  terminal.close();
  EXPECT_TRUE(waitForOutput("\x1b[?1049l", mark));
  EXPECT_TRUE(waitForOutput("\x1b[?25h", mark));
  // xterm's meta mode would make Alt send 8-bit characters instead of an Esc prefix.
  EXPECT_EQ(output().find("\x1b[?1034h"), std::string::npos);
}

TEST_F(PtyTerminal, ShowsEachColourAsTheTerminalsStandardColourWithThemeColours) {
  // The game numbers colours as the PC does (1 blue, 4 red, 6 brown); 8-15 are the bright ones.
  const char* const foreground[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                      "90", "94", "92", "96", "91", "95", "93", "97"};
  // The numbers swap the bits for red and blue: PC colour 1 is blue, ANSI 34, and PC colour 4 is
  // red, ANSI 31, while 2 (green, 32) and 5 (magenta, 35) keep their place. Bright colours add 60,
  // so 9 becomes 94.
  FrontEndSettings settings;
  settings.theme_colors = true;
  terminal_ = std::make_unique<Terminal>(slave_, slave_, settings);
  terminal_->display().open(std::source_location::current());
  TextScreen screen;
  screen.initScreen();
  // Starts at 1, so the table's entry for colour 0 is not checked. A different colour for each '#'
  // forces a colour change before each one.
  for (int color = 1; color < 16; ++color) {
    screen.setColor(color);
    screen.printText("#", PrintEnding::stay);
  }
  terminal_->display().present(screen);
  EXPECT_TRUE(waitForOutput("#"));
  for (int color = 1; color < 16; ++color) {
    SCOPED_TRACE(color);
    EXPECT_TRUE(waitForOutput(std::string("\x1b[") + foreground[color] + "m"));
  }
  EXPECT_EQ(output().find("\x1b[38;5;"), std::string::npos) << "no 256-colour index with the theme's colours";
}

TEST_F(PtyTerminal, ShowsEachColourAsItsFixedIndexOnA256ColourTerminal) {
  // Indexes 0 to 15 follow the user's theme, so the table uses only those from 16 up, which have
  // fixed values by convention. In the colour cube an index is 16 + 36 * red + 6 * green + blue:
  // 124 is red 3, 19 is blue 3, and 130 is red 3 with green 1, the brown.
  const char* const foreground[16] = {"16",  "19", "34", "37", "124", "127", "130", "248",
                                      "240", "63", "83", "87", "203", "207", "227", "231"};
  Terminal& terminal = openTerminal();
  TextScreen screen;
  screen.initScreen();
  for (int color = 1; color < 16; ++color) {
    screen.setColor(color);
    screen.printText("#", PrintEnding::stay);
  }
  terminal.display().present(screen);
  EXPECT_TRUE(waitForOutput("#"));
  for (int color = 1; color < 16; ++color) {
    SCOPED_TRACE(color);
    EXPECT_TRUE(waitForOutput(std::string("\x1b[38;5;") + foreground[color] + "m"));
  }
  EXPECT_TRUE(waitForOutput("\x1b[48;5;16m")) << "the background is the true black";
  // None of these may appear anywhere in the output. The message leaves out the first byte, the
  // Esc, so that printing a failure does not act on the terminal showing it.
  for (const char* standard : {"\x1b[40m", "\x1b[31m", "\x1b[34m", "\x1b[0;1m", "\x1b]4;", "\x1b]104"}) {
    EXPECT_EQ(output().find(standard), std::string::npos)
        << "no theme colour, no bold, no palette change: " << standard + 1;
  }
}

TEST_F(PtyTerminal, TypingCursorLooksDifferentInTheTwoModes) {
  struct Case {
    const char* term;
    bool insert_mode;
    const char* shown;   // what showing the cursor writes
    const char* hidden;  // what hiding it again writes; null: the cell is drawn plainly again
  };
  const Case cases[] = {
      // A terminal with a cursor-style capability: its own cursor, steady block or underline,
      // visible only while an answer is typed.
      {"xterm-256color", false, "\x1b[2 q", "\x1b[?25l"},
      {"xterm-256color", true, "\x1b[4 q", "\x1b[?25l"},
      // Without one: the cell under the cursor reversed or underlined through the sgr string.
      {"screen-256color", false, "\x1b[0;7m", nullptr},
      {"screen-256color", true, "\x1b[0;4m", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.insert_mode ? " insert" : " overwrite"));
    setenv("TERM", c.term, 1);
    Terminal& terminal = openTerminal();
    TextScreen screen;
    screen.initScreen();
    screen.printText("BET? ", PrintEnding::stay);
    terminal.display().present(screen);
    // Taken with the text already presented, so the search starts where the cursor's own output is
    // expected.
    std::size_t mark = outputSize();
    screen.showCursor(c.insert_mode);
    terminal.display().present(screen);
    EXPECT_TRUE(waitForOutput(c.shown, mark));
    mark = outputSize();
    screen.hideCursor();
    terminal.display().present(screen);
    // A terminal cursor is hidden by a sequence of its own. A drawn one vanishes when the cell, a
    // space here, is written again without the reversed or underlined look.
    if (c.hidden != nullptr) {
      EXPECT_TRUE(waitForOutput(c.hidden, mark));
    } else {
      EXPECT_TRUE(waitForOutput(" ", mark));
      EXPECT_EQ(outputText().find(c.shown, mark), std::string::npos);
    }
    mark = outputSize();
    terminal.close();
    if (c.hidden != nullptr) {
      // The terminal's cursor gets its usual shape back (xterm's reset string).
      EXPECT_TRUE(waitForOutput("\x1b[2 q", mark));
    }
  }
}

TEST_F(PtyTerminal, TooSmallTerminalWaitsWithANoticeAndDropsKeys) {
  // Made too small before the terminal is opened, so the very first present() meets it.
  resize(20, 60);
  Terminal& terminal = openTerminal();
  TextScreen screen;
  screen.initScreen();
  screen.printText("READY", PrintEnding::stay);
  // present() blocks on this thread until the size is right, so the typing and the resize have to
  // come from another.
  std::thread user([&] {
    EXPECT_TRUE(waitForOutput("60 x 20"));
    send("q");
    // Gives the waiting present() time to read and drop the 'q' before the new size lets it
    // return.
    std::this_thread::sleep_for(20ms);
    resize(30, 80);
  });
  terminal.display().present(screen);  // returns once the terminal is large enough
  user.join();
  EXPECT_TRUE(waitForOutput("READY"));
  send("z");
  // Getting 'z' first shows that the 'q' typed during the notice was not kept.
  EXPECT_EQ(terminal.keys().waitKey(), chr('z'));
}

TEST_F(PtyTerminal, CtrlCWhileTheNoticeShowsIsTheBreak) {
  // Wide enough but too low: 24 rows where the screen has 30.
  resize(24, 80);
  Terminal& terminal = openTerminal();
  TextScreen screen;
  screen.initScreen();
  std::thread user([&] {
    EXPECT_TRUE(waitForOutput("80 x 24"));
    // With ISIG off, byte 3 raises no signal, so present() has to recognise it itself while it
    // waits.
    send("\x03");
  });
  try {
    terminal.display().present(screen);
    // Reached only when nothing was thrown; without it the test would pass in that case.
    ADD_FAILURE() << "present returned on a terminal too small";
  } catch (const RunError& error) {
    EXPECT_TRUE(error.isBreak());
  }
  user.join();
}

TEST_F(PtyTerminal, StopRequestWakesABlockedWait) {
  Terminal& terminal = openTerminal();
  std::thread stopper([&] {
    // Lets waitKey block first, as the point is that the request wakes a wait in progress.
    std::this_thread::sleep_for(20ms);
    terminal.requestStop(SIGTERM);
  });
  try {
    terminal.keys().waitKey();
    ADD_FAILURE() << "waitKey returned";
  } catch (const StopRequest& stop) {
    EXPECT_EQ(stop.signalNumber(), SIGTERM);
  }
  stopper.join();
}

TEST_F(PtyTerminal, TerminalGoingAwayStopsTheWait) {
  Terminal& terminal = openTerminal();
  // Closing the master is what a vanished terminal window looks like from the slave side. The pty
  // is not this process's controlling terminal, so no SIGHUP is sent, and the number must come
  // from the Terminal noticing the hang-up.
  hangUp();
  try {
    terminal.keys().waitKey();
    ADD_FAILURE() << "waitKey returned";
  } catch (const StopRequest& stop) {
    EXPECT_EQ(stop.signalNumber(), SIGHUP);
  }
}

TEST_F(PtyTerminal, DiscardTypeaheadDropsWhatWasTyped) {
  Terminal& terminal = openTerminal();
  send("abc");
  // Reading 'a' first shows that the bytes have arrived. The rest came in the same write, so the
  // discard has something to drop.
  EXPECT_EQ(terminal.keys().waitKey(), chr('a'));
  ASSERT_TRUE(terminal.keys().keyWaiting());
  terminal.keys().discardTypeahead();
  EXPECT_FALSE(terminal.keys().keyWaiting());
  send("z");
  // Had "bc" survived the discard, 'b' would come out here instead.
  EXPECT_EQ(terminal.keys().waitKey(), chr('z'));
}

}  // namespace
}  // namespace vellora::terminal
