#include "tones/tone_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/run_error.h"
#include "tone_drive/tone_clock.h"
#include "tone_drive/tone_driver_waits.h"
#include "tones/tick_clock.h"

namespace vellora {
namespace {

enum class Outcome { queued, nothingQueued, silenced, illegal };

// A clock that moves only when a test moves it or the player sleeps on it: a sleep until a tick
// moves it there at once, and `late_by` ticks further, as a browser's timers wake late. One that
// stands still ignores the sleeps.
class VirtualClock final : public TickClock {
 public:
  std::uint64_t late_by = 0;
  bool stands_still = false;
  std::uint64_t now = 0;    // ticks since the clock was made
  std::uint64_t epoch = 0;  // `now` at the last start
  int starts = 0;
  int sleeps = 0;
  bool slept_while_a_tick_was_due = false;
  std::function<void()> on_sleep;

  void start() override {
    epoch = now;
    ++starts;
  }
  std::uint64_t ticksDue() override { return now - epoch; }
  void sleepUntilTick(std::uint64_t tick) override {
    ++sleeps;
    slept_while_a_tick_was_due = slept_while_a_tick_was_due || ticksDue() >= tick;
    if (on_sleep) {
      on_sleep();
    }
    if (!stands_still) {
      now = std::max(now, epoch + tick) + late_by;
    }
  }
  void advance(std::uint64_t ticks) { now += ticks; }
};

struct RecordingListener final : TickListener {
  struct Tick {
    std::uint64_t tick;
    SpeakerState state;
    std::uint64_t due;  // the clock's count when the tick ran
  };
  VirtualClock* clock = nullptr;
  std::vector<Tick> ticks;
  std::vector<std::uint64_t> stops;
  void ticked(std::uint64_t tick, SpeakerState state) override {
    ticks.push_back({tick, state, clock->ticksDue()});
  }
  void stopped(std::uint64_t after_tick) override { stops.push_back(after_tick); }
};

enum class DriveKind { manual, clocked };

void PrintTo(DriveKind drive, std::ostream* out) {
  *out << (drive == DriveKind::manual ? "manual" : "clocked");
}

// A player whose waits run the ticks on the game's own thread, with no sleeping: on the manual
// drive, or on the clocked drive with a virtual clock that a sleep moves on.
struct DrivenPlayer {
  VirtualClock clock;
  RecordingListener listener;
  DriveKind kind;
  std::optional<TonePlayer> storage;
  TonePlayer& player;

  explicit DrivenPlayer(DriveKind drive) : kind(drive), player(make(drive)) { listener.clock = &clock; }
  // One tick of the driver's side; on the clocked drive the clock moves on by one and the player
  // catches up with it.
  SpeakerState tick() {
    if (kind == DriveKind::manual) {
      return player.tick();
    }
    clock.advance(1);
    player.runDueTicks();
    return player.speaker();
  }

 private:
  TonePlayer& make(DriveKind drive) {
    if (drive == DriveKind::manual) {
      return storage.emplace(TonePlayer::Drive::manual);
    }
    return storage.emplace(clock, &listener);
  }
};

// The rules of the game's side hold on either drive that runs its own ticks.
class TonePlayerOnEachDrive : public testing::TestWithParam<DriveKind> {};

INSTANTIATE_TEST_SUITE_P(Drives, TonePlayerOnEachDrive,
                         testing::Values(DriveKind::manual, DriveKind::clocked),
                         testing::PrintToStringParamName());

// A player with two short tones queued and not yet started: any call that has to wait for them runs
// ticks, so the table also shows whether each call waited before it returned or failed.
struct BusyPlayer {
  DrivenPlayer driven;
  TonePlayer& player = driven.player;
  explicit BusyPlayer(DriveKind drive) : driven(drive) {
    player.playTone(2000, 1.0f);
    player.playTone(2000, 1.0f);
  }
  SpeakerState tick() { return driven.tick(); }
};

TEST_P(TonePlayerOnEachDrive, ChecksRoundsAndQueuesInOrder) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int frequency_hz;
    float duration_ticks;
    Outcome outcome;
    bool waits;
    int length_ticks;  // for a queued tone
    int divisor;
  };
  const Case cases[] = {
      {1000, 5.0f, Outcome::queued, true, 165, 1193},
      {900, 2.0f, Outcome::queued, true, 66, 1325},
      {500, 5.0f, Outcome::queued, true, 165, 2386},
      {0, 1.0f, Outcome::queued, true, 33, 18},
      {36, 1.0f, Outcome::illegal, true, 0, 0},
      {37, 1.0f, Outcome::queued, true, 33, 32248},
      {41, 1.0f, Outcome::queued, true, 33, 29101},  // not 29102: 1,193,180 divided, not the timer's rate
      {32767, 1.0f, Outcome::queued, true, 33, 36},
      {32768, 1.0f, Outcome::illegal, true, 0, 0},
      {-1, 1.0f, Outcome::illegal, true, 0, 0},
      {1000, 0.0f, Outcome::silenced, false, 0, 0},
      {1000, 1e-41f, Outcome::silenced, false, 0, 0},  // bits 16 to 30 clear
      {1000, -0.0f, Outcome::illegal, false, 0, 0},
      {1000, -1.0f, Outcome::illegal, false, 0, 0},
      {1000, 1e-30f, Outcome::nothingQueued, false, 0, 0},
      {1000, 0.02f, Outcome::nothingQueued, false, 0, 0},
      {-1, 0.02f, Outcome::nothingQueued, false, 0, 0},  // the frequency is not looked at
      {1000, 0.25f, Outcome::queued, true, 9, 1193},     // 5.5 rounds up to 6
      {1000, 0.75f, Outcome::queued, true, 24, 1193},    // 16.5 rounds down to 16
      {1000, 1985.9f, Outcome::queued, true, 65535, 1193},
      {1000, 1985.93f, Outcome::queued, true, 65535, 1193},
      {1000, 65534.5f, Outcome::queued, true, 65535, 1193},
      {1000, 65535.49f, Outcome::queued, true, 65535, 1193},
      {1000, 65535.5f, Outcome::illegal, false, 0, 0},
      {1000, 2147483648.0f, Outcome::illegal, false, 0, 0},
      {1000, kInf, Outcome::illegal, false, 0, 0},
      {1000, kNaN, Outcome::illegal, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency_hz << " Hz for " << c.duration_ticks << " ticks");
    BusyPlayer busy(GetParam());
    TonePlayer& player = busy.player;
    bool illegal = false;
    try {
      player.playTone(c.frequency_hz, c.duration_ticks);
    } catch (const RunError& error) {
      illegal = error.code() == ErrorCode::illegalFunctionCall;
    }
    EXPECT_EQ(illegal, c.outcome == Outcome::illegal);
    // The first busy tone lasts 33 ticks; a waiting call returns on its last one.
    EXPECT_EQ(player.ticksRun(), c.waits ? 33u : 0u);
    switch (c.outcome) {
      case Outcome::queued: {
        EXPECT_EQ(player.waitingCount(), 2);
        EXPECT_EQ(player.queueBytesUsed(), 10);
        while (player.waitingCount() > 0) {
          busy.tick();
        }
        EXPECT_EQ(player.ticksLeft(), c.length_ticks);
        EXPECT_EQ(player.speaker(), (SpeakerState{true, static_cast<std::uint16_t>(c.divisor)}));
        break;
      }
      case Outcome::nothingQueued:
        EXPECT_EQ(player.waitingCount(), 2);
        EXPECT_TRUE(player.active());
        break;
      case Outcome::silenced:
        EXPECT_EQ(player.waitingCount(), 0);
        EXPECT_EQ(player.queueBytesUsed(), 0);
        EXPECT_FALSE(player.active());
        break;
      case Outcome::illegal:
        EXPECT_EQ(player.queueBytesUsed(), c.waits ? 5 : 10);
        break;
    }
  }
}

// Where each of five calls returns: the tick count and what is still waiting at that moment.
TEST_P(TonePlayerOnEachDrive, FiveCallsReturnAsEarlierTonesNearTheirEnd) {
  struct Call {
    std::uint64_t returns_at_tick;
    int waiting;
    int ticks_left;
  };
  struct Case {
    const char* name;
    bool tick_between_calls;
    Call calls[5];
  };
  const Case cases[] = {
      // Tone k (from the third) is queued on the last tick of tone k - 2.
      {"back to back", false, {{0, 1, 0}, {0, 2, 0}, {165, 2, 1}, {330, 2, 1}, {396, 2, 1}}},
      // More than a tick apart: each call returns on the last tick of the tone before it.
      {"a tick apart", true, {{0, 1, 0}, {165, 1, 1}, {330, 1, 1}, {396, 1, 1}, {462, 1, 1}}},
  };
  const int frequencies_hz[] = {1000, 900, 1000, 900, 500};
  const float durations_ticks[] = {5, 5, 2, 2, 5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrivenPlayer driven(GetParam());
    TonePlayer& player = driven.player;
    int hands_over = 0;
    player.setBeforeWait([&] { ++hands_over; });
    for (int k = 0; k < 5; ++k) {
      SCOPED_TRACE(testing::Message() << "call " << k + 1);
      if (c.tick_between_calls && k > 0) {
        driven.tick();
      }
      const std::uint64_t before = player.ticksRun();
      player.playTone(frequencies_hz[k], durations_ticks[k]);
      EXPECT_EQ(player.ticksRun(), c.calls[k].returns_at_tick);
      EXPECT_EQ(player.waitingCount(), c.calls[k].waiting);
      EXPECT_EQ(player.ticksLeft(), c.calls[k].ticks_left);
      // The screen is handed over only by a call that actually waits.
      EXPECT_EQ(hands_over > 0, player.ticksRun() > before) << hands_over;
      hands_over = 0;
    }
    // The rest sounds back to back, and the speaker goes off only on the tick the last one runs out:
    // 627 ticks of tone in all either way.
    int silent_ticks = 0;
    while (player.active()) {
      silent_ticks += driven.tick().on ? 0 : 1;
    }
    EXPECT_EQ(silent_ticks, 1);
    EXPECT_EQ(player.ticksRun(), 628u);
  }
}

TEST_P(TonePlayerOnEachDrive, StopDropsTheQueueAndSilencesWhetherActiveOrNot) {
  DrivenPlayer driven(GetParam());
  TonePlayer& player = driven.player;
  player.stopAllTones();  // idle: nothing to do, nothing breaks
  EXPECT_FALSE(player.active());

  player.playTone(1000, 5);
  player.playTone(900, 5);
  for (int i = 0; i < 10; ++i) {
    driven.tick();
  }
  ASSERT_TRUE(player.speaker().on);
  player.stopAllTones();
  EXPECT_FALSE(player.active());
  EXPECT_FALSE(player.speaker().on);
  EXPECT_EQ(player.waitingCount(), 0);
  EXPECT_EQ(player.ticksLeft(), 0);
  EXPECT_EQ(player.queueBytesUsed(), 0);
  driven.tick();
  EXPECT_EQ(player.ticksRun(), 10u);  // an idle player's tick does nothing

  // The next playback starts afresh, and the tick phase carries on from where it was (8 - 10 * 8).
  EXPECT_EQ(player.tickPhase(), 184);
  player.playTone(500, 1);
  EXPECT_EQ(driven.tick(), (SpeakerState{true, 2386}));
  EXPECT_EQ(player.ticksLeft(), 33);
  EXPECT_EQ(player.tickPhase(), 176);
}

TEST_P(TonePlayerOnEachDrive, BeepSoundsOnlyOnceEveryToneHasEnded) {
  struct Case {
    const char* name;
    bool tone_first;
    std::uint64_t bell_at_tick;
    int hands_over;
  };
  const Case cases[] = {
      {"idle", false, 0, 0},
      // 165 ticks of tone and the tick on which it runs out.
      {"after a tone", true, 166, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrivenPlayer driven(GetParam());
    TonePlayer& player = driven.player;
    int hands_over = 0;
    std::vector<std::uint64_t> bells_at;
    player.setBeforeWait([&] { ++hands_over; });
    player.setBell([&] {
      EXPECT_FALSE(player.active());
      bells_at.push_back(player.ticksRun());
    });
    if (c.tone_first) {
      player.playTone(1000, 5);
    }
    player.beep();
    EXPECT_EQ(bells_at, std::vector<std::uint64_t>{c.bell_at_tick});
    EXPECT_EQ(hands_over, c.hands_over);
  }
}

TEST_P(TonePlayerOnEachDrive, RequestedStopEndsEveryWait) {
  DrivenPlayer driven(GetParam());
  TonePlayer& player = driven.player;
  player.playTone(1000, 5);
  player.playTone(900, 5);
  player.requestStop(15);
  // Calls that need no wait still go through.
  player.playTone(500, 0);
  EXPECT_FALSE(player.active());
  player.playTone(1000, 5);
  player.playTone(900, 5);
  const auto signal_of = [](auto&& call) -> int {
    try {
      call();
    } catch (const StopRequest& stop) {
      return stop.signalNumber();
    }
    return 0;
  };
  EXPECT_EQ(signal_of([&] { player.playTone(1000, 2); }), 15);
  EXPECT_EQ(signal_of([&] { player.beep(); }), 15);
  EXPECT_EQ(player.ticksRun(), 0u);
  EXPECT_FALSE(player.waitUntilActive());
}

// The jingle as the game plays it.
constexpr int kJingleHz[] = {1000, 900, 1000, 900, 500};
constexpr float kJingleTicks[] = {5, 5, 2, 2, 5};

void playJingle(TonePlayer& player) {
  for (int k = 0; k < 5; ++k) {
    player.playTone(kJingleHz[k], kJingleTicks[k]);
  }
}

// The closing screen's jingle on the clocked drive, stopped as soon as its fifth call returns (the
// pause): the ticks run in order once the clock has made them due, the listener hears every one,
// and the stop lands right after the tick that let the game go on, so not a tick of tone 4 is
// heard. That holds when the clock's sleeps wake on time, when they wake late, and when the clock
// stands still and only the sleeps move the tones on.
TEST(TonePlayerClocked, RunsTheTicksAsTheyFallDueAndStopsRightAfterTheOneThatLetTheGameGoOn) {
  struct Case {
    const char* name;
    std::uint64_t late_by;
    bool stands_still;
  };
  const Case cases[] = {{"on time", 0, false}, {"late by 4 ticks", 4, false}, {"standing still", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrivenPlayer driven(DriveKind::clocked);
    VirtualClock& clock = driven.clock;
    clock.late_by = c.late_by;
    clock.stands_still = c.stands_still;
    TonePlayer& player = driven.player;
    playJingle(player);
    EXPECT_EQ(player.ticksRun(), 396u);
    const std::uint64_t due_at_stop = clock.ticksDue();
    player.stopAllTones();

    const std::vector<RecordingListener::Tick>& heard = driven.listener.ticks;
    ASSERT_EQ(heard.size(), 396u);
    for (std::size_t i = 0; i < heard.size(); ++i) {
      const std::uint64_t tick = i + 1;
      const std::uint16_t divisor = tick <= 165 ? 1193 : tick <= 330 ? 1325 : 1193;
      ASSERT_EQ(heard[i].tick, tick);
      ASSERT_EQ(heard[i].state, (SpeakerState{true, divisor})) << "tick " << tick;
      if (!c.stands_still) {
        ASSERT_LE(heard[i].tick, heard[i].due) << "ran ahead of the clock";
      }
    }
    EXPECT_EQ(driven.listener.stops, std::vector<std::uint64_t>{396});
    // No sleep while a tick was due, and no more sleeps than ticks: nothing spins.
    EXPECT_FALSE(clock.slept_while_a_tick_was_due);
    EXPECT_LE(clock.sleeps, 396);
    if (c.late_by > 0) {
      EXPECT_GT(due_at_stop, 396u) << "the clock should have been ahead of the game";
    }
  }
}

// Between the game's calls nothing runs the ticks; each call first catches up with the clock, so a
// tone queued earlier has moved on by the time that has passed.
TEST(TonePlayerClocked, EveryCallCatchesUpWithTheClockFirst) {
  DrivenPlayer driven(DriveKind::clocked);
  VirtualClock& clock = driven.clock;
  TonePlayer& player = driven.player;
  int hands_over = 0;
  int bells = 0;
  player.setBeforeWait([&] { ++hands_over; });
  player.setBell([&] { ++bells; });

  player.playTone(1000, 5);  // ticks 1 to 165
  clock.advance(100);
  EXPECT_EQ(player.ticksRun(), 0u);
  // Tone 1 has sounded for 100 ticks: the call waits for its last one, sleeping for the rest only.
  player.playTone(900, 5);  // ticks 166 to 330
  EXPECT_EQ(player.ticksRun(), 165u);
  EXPECT_EQ(clock.sleeps, 65);
  EXPECT_EQ(hands_over, 1);

  // Both tones, and the tick on which the queue runs dry, are over by the clock: no wait.
  clock.advance(400);
  player.beep();
  EXPECT_EQ(player.ticksRun(), 331u);
  EXPECT_FALSE(player.active());
  EXPECT_EQ(bells, 1);
  EXPECT_EQ(hands_over, 1);
  EXPECT_EQ(clock.sleeps, 65);

  // The next playback counts its ticks from a new start of the clock, and a stop catches up first.
  player.playTone(500, 5);
  EXPECT_EQ(clock.starts, 2);
  clock.advance(10);
  player.stopAllTones();
  const std::vector<RecordingListener::Tick>& heard = driven.listener.ticks;
  ASSERT_EQ(heard.size(), 341u);
  EXPECT_EQ(heard[330].tick, 331u);
  EXPECT_FALSE(heard[330].state.on);
  EXPECT_EQ(heard[331].tick, 1u);
  EXPECT_EQ(heard.back().tick, 10u);
  EXPECT_EQ(heard.back().state, (SpeakerState{true, 2386}));
  // A stop of an idle player cuts nothing off and is not reported.
  player.stopAllTones();
  EXPECT_EQ(driven.listener.stops, std::vector<std::uint64_t>{10});
}

// While the game waits for a key on the same thread, the front end runs the ticks that fall due and
// may sleep until the next; none is due while the player is idle. A key wait is time the game gives
// the clock, so it also runs the ticks that a late sleep left due behind a released wait.
TEST(TonePlayerClocked, AFrontEndWaitingForAKeyRunsTheTicksThatFallDue) {
  DrivenPlayer driven(DriveKind::clocked);
  VirtualClock& clock = driven.clock;
  TonePlayer& player = driven.player;
  EXPECT_EQ(player.nextTickDue(), std::nullopt);
  player.playTone(1000, 1);  // 33 ticks and the one it runs out on
  EXPECT_EQ(player.nextTickDue(), 1u);
  clock.advance(20);
  player.runDueTicks();
  EXPECT_EQ(player.ticksRun(), 20u);
  EXPECT_EQ(player.nextTickDue(), 21u);
  clock.advance(100);
  player.runDueTicks();
  EXPECT_EQ(player.ticksRun(), 34u);
  EXPECT_EQ(player.nextTickDue(), std::nullopt);

  clock.late_by = 4;
  playJingle(player);
  ASSERT_EQ(player.ticksRun(), 34u + 396u);
  ASSERT_GT(clock.ticksDue(), 396u);
  player.runDueTicks();
  EXPECT_EQ(player.ticksRun(), 34u + clock.ticksDue());
  EXPECT_EQ(driven.listener.ticks.back().state, (SpeakerState{true, 1325}));  // tone 4
  EXPECT_EQ(player.nextTickDue(), clock.ticksDue() + 1);
}

TEST(TonePlayerClocked, AStopRequestedWhileTheGameSleepsEndsTheWait) {
  DrivenPlayer driven(DriveKind::clocked);
  TonePlayer& player = driven.player;
  player.playTone(1000, 5);
  player.playTone(900, 5);
  driven.clock.on_sleep = [&] {
    if (driven.clock.sleeps == 5) {
      player.requestStop(15);
    }
  };
  int signal_number = 0;
  try {
    player.playTone(500, 5);
  } catch (const StopRequest& stop) {
    signal_number = stop.signalNumber();
  }
  EXPECT_EQ(signal_number, 15);
  EXPECT_EQ(player.ticksRun(), 4u);  // the tick slept for does not run once a stop is asked for
}

// An audio callback runs a buffer's worth of ticks in one go. A wait whose condition held after one
// of them ends even though the next tick undid it (tone 2 started, so tone 1's last tick is gone).
TEST(TonePlayerPlayTone, AWaitEndsOnAConditionThatHeldDuringABurstOfTicks) {
  TonePlayer player;
  player.playTone(1000, 5);
  player.playTone(900, 5);
  player.setBeforeWait([&] {
    for (int i = 0; i < 170; ++i) {
      player.tick();
    }
    player.requestStop(1);  // a wait that missed the moment would now fail instead of hanging
  });
  EXPECT_NO_THROW(player.playTone(1000, 2));
  EXPECT_EQ(player.waitingCount(), 1);
  EXPECT_EQ(player.ticksLeft(), 161);
}

// A device that sounds ticks later needs to know which tick let the game go on: the first one to
// satisfy a blocked call's wait, once per wait, even when it runs in a burst that undoes it again.
TEST(TonePlayerTickReport, MarksTheTickThatReleasesABlockedCallAndCountsStops) {
  struct Case {
    const char* name;
    bool beep;
    std::vector<std::uint64_t> released_after_ticks;
  };
  const Case cases[] = {
      {"a third tone", false, {165}},  // tone 1's last tick; tone 2's last one does not count again
      {"a beep", true, {331}},         // the tick on which tone 2 runs out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TonePlayer player;
    player.playTone(1000, 5);
    player.playTone(900, 5);
    std::vector<std::uint64_t> released;
    player.setBeforeWait([&] {
      for (int i = 0; i < 400; ++i) {
        if (player.tickAndReport().released_wait) {
          released.push_back(player.ticksRun());
        }
      }
      player.requestStop(1);  // a wait that missed its tick would now fail instead of hanging
    });
    EXPECT_NO_THROW(c.beep ? player.beep() : player.playTone(1000, 2));
    EXPECT_EQ(released, c.released_after_ticks);
  }

  TonePlayer player;
  player.playTone(1000, 1);
  EXPECT_EQ(player.tickAndReport().stops, 0u);
  player.stopAllTones();
  player.playTone(1000, 0);  // a zero duration stops too
  EXPECT_EQ(player.stopCount(), 2u);
  EXPECT_EQ(player.tickAndReport().stops, 2u);
}

// A sound device may rest once the tones have: the driver's wait ends only after a quiet spell with
// no tone started, and not at all while one plays or once a stop is asked for.
TEST(TonePlayerIdle, DriverWaitEndsAfterAQuietSpell) {
  using namespace std::chrono_literals;
  TonePlayer player;
  EXPECT_TRUE(waitUntilIdleFor(player, 1ms, std::stop_token{}));

  player.playTone(1000, 1);  // active, and nothing ticks: it stays so
  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
  });
  EXPECT_FALSE(waitUntilIdleFor(player, 1ms, stop.get_token()));
  stopper.join();

  // Ticks end the tone while the driver waits; the quiet spell counts from then.
  std::thread driver([&] {
    while (player.active()) {
      player.tick();
    }
  });
  EXPECT_TRUE(waitUntilIdleFor(player, 5ms, std::stop_token{}));
  driver.join();
  EXPECT_FALSE(player.active());

  player.requestStop(15);
  EXPECT_FALSE(waitUntilIdleFor(player, 1h, std::stop_token{}));
}

// A real clock thread drives the ticks; the game's side blocks until they have run.
TEST(ToneClockDrive, RunsQueuedTonesWhileTheGameWaits) {
  TonePlayer player;
  ToneClock clock(player);
  std::vector<bool> active_at_bell;
  player.setBell([&] { active_at_bell.push_back(player.active()); });
  for (int k = 0; k < 3; ++k) {
    player.playTone(1000, 0.1f);  // n = 2: 3 player ticks each, about 5 ms
  }
  player.beep();
  EXPECT_EQ(active_at_bell, std::vector<bool>{false});
  EXPECT_EQ(player.waitingCount(), 0);
  // 9 ticks of tone plus one to run out per playback; a slow machine may let the player run dry
  // between two calls and start it once more.
  EXPECT_GE(player.ticksRun(), 10u);
  EXPECT_LE(player.ticksRun(), 12u);

  // Once idle, the clock starts again for the next tone.
  player.playTone(900, 0.1f);
  player.beep();
  EXPECT_EQ(active_at_bell.size(), 2u);
}

TEST(ToneClockDrive, StopRequestWakesABlockedCall) {
  TonePlayer player;
  ToneClock clock(player);
  player.playTone(1000, 1000);  // about 57 s: the next calls would wait long
  player.playTone(900, 1000);
  int signal_number = 0;
  std::promise<void> blocking;
  player.setBeforeWait([&] { blocking.set_value(); });
  std::thread game([&] {
    try {
      player.playTone(500, 1000);
    } catch (const StopRequest& stop) {
      signal_number = stop.signalNumber();
    }
  });
  blocking.get_future().wait();
  player.requestStop(1);
  game.join();
  EXPECT_EQ(signal_number, 1);
}

}  // namespace
}  // namespace vellora
