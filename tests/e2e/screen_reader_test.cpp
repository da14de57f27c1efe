// The line mode for screen readers (--screen-reader): a player who hears only its standard output
// plays whole games to the closing screen, and ends as a player reading the screen does.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/deals.h"
#include "e2e/game_driver.h"
#include "e2e/pty_session.h"

namespace vellora::e2e {
namespace {

constexpr std::string_view kBet = "BET? ";
constexpr std::string_view kAce = "YOU HAVE AN ACE. 1 OR 11? ";
constexpr std::string_view kHitOrStand = "1.HIT 2.STAND? ";
constexpr std::string_view kClosing = "YOU HAVE BEEN KICKED OFF THE TABLE";

Launch lineModeLaunch(const TimeOfDay& time) {
  Launch launch = gameLaunch(time);
  launch.argv.push_back("--screen-reader");
  return launch;
}

std::vector<int> numbersIn(std::string_view text) {
  std::vector<int> numbers;
  std::size_t i = 0;
  while (i < text.size()) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (error == std::errc()) {
      numbers.push_back(value);
      i = static_cast<std::size_t>(end - text.data());
    } else {
      ++i;
    }
  }
  return numbers;
}

std::size_t countOf(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The line mode's output as a terminal shows it (each line end CR LF) and as written (LF).
std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct LinesRun {
  ExitStatus status;
  std::string out;  // what reached standard output
  std::string err;  // what reached standard error, when that is not standard output
};

// The line mode started by the shell with `redirections`, in a folder of its own that holds
// `answers` as answers.txt: what reaches game.txt and err.txt there stands for standard output and
// error. Whatever is not redirected is the terminal's (`in_terminal`), or else a pipe, in a session
// with no terminal at all; the input pipe then holds `answers`.
LinesRun runLineMode(const TimeOfDay& time, bool in_terminal, const std::string& answers,
                     const std::string& redirections) {
  std::string folder_name = (std::filesystem::temp_directory_path() / "vellora-lines-XXXXXX").string();
  if (::mkdtemp(folder_name.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp";
    return {};
  }
  const std::filesystem::path folder(folder_name);
  std::ofstream(folder / "answers.txt", std::ios::binary) << answers;
  Launch launch = gameLaunch(time);
  launch.argv = {"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" --screen-reader " + redirections, gamePath(),
                 folder.string()};
  launch.no_terminal = !in_terminal;
  if (!in_terminal) {
    launch.redirected_stdin = answers;
  }
  LinesRun run;
  {
    PtySession session(launch);
    run.status = session.waitExit(10s);
    run.out = std::filesystem::exists(folder / "game.txt") ? fileText(folder / "game.txt") : session.output();
    run.err =
        std::filesystem::exists(folder / "err.txt") ? fileText(folder / "err.txt") : session.stderrText();
  }
  std::filesystem::remove_all(folder);
  return run;
}

// Every bell stands where the game rang it, after the lines printed before it: at the start of a
// line, after a win's line and before what follows it, or after the cards and before an ace's
// question. Every win that rings and every ace's question has its bell.
void expectBellsInPlace(std::string_view output) {
  for (std::size_t at = output.find('\a'); at != std::string_view::npos; at = output.find('\a', at + 1)) {
    const std::string_view context = output.substr(at < 200 ? 0 : at - 200, 260);
    ASSERT_TRUE(at >= 2 && output.substr(at - 2, 2) == "\r\n") << context;
    const std::size_t end = at - 2;
    std::size_t start = output.rfind('\n', end - 1) + 1;
    start += output[start] == '\a' ? 1 : 0;  // that line's own bell
    const std::string_view before = output.substr(start, end - start);
    const std::string_view after = output.substr(at + 1);
    if (after.starts_with(kAce)) {
      // The cards, or the answer for an ace before it in the hand.
      EXPECT_TRUE(before.starts_with(kAce) ||
                  before.find_first_not_of("0123456789 ") == std::string_view::npos)
          << context;
    } else {
      EXPECT_TRUE(before.ends_with("WIN") || before.ends_with("WIN.")) << context;
    }
  }
  for (const std::string_view rings : {"DEALER BROKE. YOU WIN.\r\n", "FIVE CARDS. AUTOMATIC WIN\r\n"}) {
    for (std::size_t at = output.find(rings); at != std::string_view::npos; at = output.find(rings, at + 1)) {
      EXPECT_EQ(output.substr(at + rings.size(), 1), "\a") << output.substr(at, 80);
    }
  }
  for (std::size_t at = output.find(kAce); at != std::string_view::npos; at = output.find(kAce, at + 1)) {
    EXPECT_TRUE(at > 0 && output[at - 1] == '\a') << output.substr(at < 80 ? 0 : at - 80, 120);
  }
}

int sum(const std::vector<int>& values) {
  int total = 0;
  for (const int v : values) {
    total += v;
  }
  return total;
}

// How the player plays: every bet is all the credits heard, every ace counts 11 when the hand
// stays within 21 with it, and the player hits while the total heard is below `stand_at`.
struct Strategy {
  int stand_at = 16;
};

// An answer given, with the question it answered as the screen asks it.
struct Answer {
  std::string screen_prompt;
  std::string keys;
  bool closing = false;  // the pause of the closing screen
};

struct Heard {
  std::vector<int> credits;  // each "CREDITS" line heard, in order
  bool closing = false;      // the closing screen was heard
  std::vector<Answer> answers;
  ExitStatus status;
  std::string output;
};

// Plays by ear: reads the lines of standard output as they come, and answers each question and
// pause once it is the last, unfinished line.
Heard playByEar(PtySession& session, const Strategy& strategy) {
  Heard heard;
  std::size_t read_up_to = 0;  // the lines before this offset were acted on
  std::vector<int> cards;
  int total = 0;
  int aces_asked = 0;
  bool next_is_cards = false;
  for (;;) {
    // The bell is heard, not read: it stands at the start of the line after the one it follows.
    std::string out = session.output();
    std::string prompt;
    const bool waiting =
        session
            .waitFor(
                [&] {
                  out = session.output();
                  std::erase(out, '\a');
                  const std::size_t end = out.rfind('\n');
                  if (end == std::string::npos || end + 1 < read_up_to) {
                    return false;
                  }
                  prompt = out.substr(std::max(end + 1, read_up_to));
                  return prompt == kBet || prompt == kAce || prompt == kHitOrStand || prompt == kPausePrompt;
                },
                "a question or a pause")
            .
            operator bool();
    if (!waiting) {
      ADD_FAILURE() << "no question heard; the output was:\n" << out;
      return heard;
    }
    // The lines heard since the last answer.
    const std::size_t prompt_start = out.size() - prompt.size();
    std::string_view lines(out.data() + read_up_to, prompt_start - read_up_to);
    while (!lines.empty()) {
      const std::size_t end = lines.find("\r\n");
      std::string_view line = lines.substr(0, end);
      lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 2);
      if (next_is_cards) {
        cards = numbersIn(line);
        next_is_cards = false;
        aces_asked = 0;
      } else if (line == "YOUR CARDS") {
        next_is_cards = true;
      } else if (line.starts_with("CREDITS ")) {
        heard.credits.push_back(numbersIn(line).at(0));
      } else if (line.starts_with("TOTAL ")) {
        total = numbersIn(line).at(0);
      } else if (line == kClosing) {
        heard.closing = true;
      }
    }
    Answer answer;
    if (prompt == kBet) {
      answer = {"BET? ", std::to_string(heard.credits.back()) + "\r"};
    } else if (prompt == kAce) {
      // The aces are asked about in the order of the row.
      int seen = 0;
      for (int& card : cards) {
        if ((card == 1 || card == 11) && seen++ == aces_asked) {
          card = sum(cards) - card + 11 <= 21 ? 11 : 1;
          answer = {std::string(kAce), std::to_string(card) + "\r"};
          break;
        }
      }
      ++aces_asked;
    } else if (prompt == kHitOrStand) {
      answer = {"1.HIT   2.STAND? ", total < strategy.stand_at ? "1\r" : "2\r"};
    } else {
      answer = {std::string(kPausePrompt), " ", heard.closing};
    }
    EXPECT_FALSE(answer.keys.empty()) << prompt;
    heard.answers.push_back(answer);
    session.sendKeys(answer.keys);
    read_up_to = out.size();
    if (answer.closing) {
      break;
    }
  }
  heard.status = session.waitExit();
  heard.output = session.output();
  return heard;
}

// The same answers typed at the full-screen game: the credits as its screen shows them above each
// bet question.
std::vector<int> creditsOnScreen(const TimeOfDay& time, const std::vector<Answer>& answers, bool& closing) {
  PtySession session(gameLaunch(time));
  std::vector<int> credits;
  for (const Answer& answer : answers) {
    if (answer.closing && !session.waitForText(14, kClosing)) {
      return credits;
    }
    if (!session.waitForPrompt(answer.screen_prompt)) {
      ADD_FAILURE() << "the screen does not ask \"" << answer.screen_prompt << "\"";
      return credits;
    }
    if (answer.screen_prompt == kBet) {
      const std::string above = session.rowText(session.lastUsedRow() - 1);
      EXPECT_TRUE(above.starts_with("CREDITS ")) << above;
      credits.push_back(numbersIn(above).at(0));
    }
    closing = answer.closing;
    session.sendKeys(answer.keys);
  }
  EXPECT_EQ(session.waitExit().code, 0);
  return credits;
}

struct GameCase {
  const char* name;
  TimeOfDay time;
  Strategy strategy;
  // The first round's deal, as the game's generator gives it at `time`.
  Deal first_deal;
  std::vector<int> credits;  // at each bet
  // How the same answers are also given with no terminal at all: the shell's redirections of
  // standard input and output, pipes where there are none.
  std::string redirections;
};

// The deals of the full-screen game's round and whole-game tests, played to the closing screen:
// between them, a win of each kind that rings and aces.
const GameCase kGames[] = {
    // Stands on 8 twice: the dealer breaks, then the dealer is higher.
    {"WinThenLoss", {0, 1, 46}, {8}, {{5, 3, 5, 1, 2}, {7, 7, 10, 7, 1}}, {100, 200}, ""},
    // Hits 15 into a bust.
    {"HitIntoABust", {0, 0, 8}, {16}, {{6, 9, 7, 5, 4}, {7, 10, 2, 1, 5}}, {100}, "<answers.txt >game.txt"},
    // An ace counted 11, then 1 on the two passes after; the dealer's 19 beats 16.
    {"AcesByTheCards", {0, 0, 9}, {16}, {{1, 2, 9, 4, 6}, {5, 7, 7, 6, 4}}, {100}, ""},
    // Five cards win at once, and the rounds go on until one is lost.
    {"FiveCardsThenOn",
     {0, 0, 20},
     {20},
     {{9, 3, 2, 5, 2}, {8, 3, 8, 6, 2}},
     {100, 200, 400, 800, 1600},
     "<answers.txt >game.txt"},
};

void PrintTo(const GameCase& c, std::ostream* out) {
  *out << c.name << " at " << c.time.text();
}

class ScreenReaderGame : public testing::TestWithParam<GameCase> {};

TEST_P(ScreenReaderGame, PlayedByEarEndsAsPlayedByEye) {
  const GameCase& c = GetParam();
  SCOPED_TRACE("clock frozen at " + c.time.text());
  ASSERT_EQ(dealsAt(c.time, 1)[0], c.first_deal);

  PtySession session(lineModeLaunch(c.time));
  const Heard heard = playByEar(session, c.strategy);
  ASSERT_FALSE(testing::Test::HasFailure()) << heard.output;
  EXPECT_TRUE(heard.closing);
  EXPECT_EQ(heard.credits, c.credits) << heard.output;
  EXPECT_EQ(heard.status.code, 0);
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
  // Plain lines: no escape sequences, none longer than the screen's rows.
  EXPECT_EQ(heard.output.find('\x1b'), std::string::npos) << heard.output;
  for (std::size_t start = 0; start < heard.output.size();) {
    const std::size_t end = std::min(heard.output.find('\n', start), heard.output.size());
    EXPECT_LE(end - start, 81u) << heard.output.substr(start, end - start);
    start = end + 1;
  }

  expectBellsInPlace(heard.output);

  bool closing_on_screen = false;
  EXPECT_EQ(creditsOnScreen(c.time, heard.answers, closing_on_screen), heard.credits);
  EXPECT_TRUE(closing_on_screen);

  // With no terminal at all, the same answers from a pipe or a file give the same lines.
  std::string answers;
  for (const Answer& answer : heard.answers) {
    answers += answer.keys;
  }
  const LinesRun run = runLineMode(c.time, false, answers, c.redirections);
  EXPECT_EQ(run.status.code, 0);
  EXPECT_EQ(run.out, withoutCarriageReturns(heard.output));
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(LineMode, ScreenReaderGame, testing::ValuesIn(kGames),
                         [](const testing::TestParamInfo<GameCase>& info) {
                           return std::string(info.param.name);
                         });

// The echo of a plain line editor: the typed characters after the question, BS SP BS for each one
// taken back, BEL for a refused key, the line ended by Enter; the terminal's modes given back.
TEST(LineMode, EchoesAsAPlainLineEditor) {
  PtySession session(lineModeLaunch({0, 1, 46}));
  ASSERT_TRUE(session.waitFor([&] { return session.output().ends_with(kPausePrompt); }, "the title's pause"));
  session.sendKeys(" ");
  ASSERT_TRUE(session.waitFor([&] { return session.output().ends_with("CREDITS 100\r\nBET? "); }, "the bet"));
  const std::size_t start = session.output().size();
  // 1, 2, Backspace, Up (refused), Left and Del (the 1 goes), 5, Esc (all goes), 7, Enter.
  const auto echoed = [&](std::string_view echo) {
    return session.waitFor([&] { return session.output().substr(start) == echo; }, "the echo");
  };
  session.sendKeys("12\x7f\x1b[A\x1b[D\x1b[3~5");
  ASSERT_TRUE(echoed("12\b \b\a\b \b5"));
  // Esc on its own, or it would begin a key's sequence with the next key.
  session.sendKeys("\x1b");
  ASSERT_TRUE(echoed("12\b \b\a\b \b5\b \b"));
  session.sendKeys("7\r");
  ASSERT_TRUE(session.waitFor([&] { return session.output().find("YOUR CARDS", start) != std::string::npos; },
                              "the first pass"));
  EXPECT_EQ(session.output().substr(start, session.output().find("YOUR", start) - start),
            "12\b \b\a\b \b5\b \b7\r\n");
  session.sendKeys("\x03");
  ASSERT_TRUE(session.waitFor([&] { return session.output().ends_with("Hit any key to return to system"); },
                              "the end-of-run prompt"));
  EXPECT_NE(session.output().find("\r\n*Break*\r\nHit any key to return to system"), std::string::npos)
      << session.output();
  // Keys typed before the prompt has been seen for a moment are thrown away: pressed until it ends.
  ExitStatus status;
  for (int attempt = 0; attempt < 10 && !status.exited; ++attempt) {
    session.sendKeys(" ");
    status = session.waitExit(300ms);
  }
  EXPECT_EQ(status.code, 130);
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
}

// The report of a fatal error stands once where the lines are read: its copy for standard error is
// left out when that is the same terminal or file, and written when it goes elsewhere.
TEST(LineMode, AFatalErrorIsReportedOnce) {
  constexpr std::string_view kReport = "Input past end of file in module VELLAR";
  constexpr std::string_view kCopy = "Input past end of file in module VELLAR   at address ";
  struct Case {
    const char* name;
    bool in_terminal;
    std::string redirections;
    bool copy_apart;  // standard error goes elsewhere, and gets the copy
  };
  const Case cases[] = {
      {"in a terminal", true, "</dev/null", false},
      {"in a terminal, standard error to a file", true, "</dev/null 2>err.txt", true},
      {"files, standard error with the lines", false, "<answers.txt >game.txt 2>&1", false},
      {"files, standard error apart", false, "<answers.txt >game.txt", true},
      {"pipes, standard error with the lines", false, "2>&1", false},
      {"pipes, standard error apart", false, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The title's pause takes the one key; the bet finds the end of the input.
    const LinesRun run = runLineMode({0, 1, 46}, c.in_terminal, " ", c.redirections);
    EXPECT_EQ(run.status.code, 1);
    EXPECT_EQ(countOf(run.out, kReport), 1u) << run.out;
    EXPECT_TRUE(run.out.find("BET? ") < run.out.find(kReport)) << run.out;
    EXPECT_EQ(countOf(run.err, kCopy), c.copy_apart ? 1u : 0u) << run.err;
  }
  // The full screen takes its report away with the game's screen: the copy stays on the terminal.
  Launch launch = gameLaunch();
  launch.redirected_stdin = " ";
  PtySession session(launch);
  ASSERT_TRUE(session.waitExit().exited);
  EXPECT_NE(session.lastAlternateScreenDump().find(kReport), std::string::npos);
  EXPECT_EQ(countOf(session.screenDump(), kCopy), 1u) << session.screenDump();
}

}  // namespace
}  // namespace vellora::e2e
