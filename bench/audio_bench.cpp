// What the sound costs and how clean it is: the audio callback's CPU time per second of sound, and
// the aliased energy of a rendered 1000 Hz tone relative to its fundamental (goal: -60 dB or lower).
#include <time.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <span>
#include <vector>

#include "tones/tone_player.h"
#include "tones/tone_synth.h"

namespace {

using vellora::SpeakerState;
using vellora::TonePlayer;
using vellora::ToneSynth;

// Renders tones into plain buffers and prints two kinds of figures. For the cost, a synth pulls
// speaker states from a looping tone player, and the thread's CPU clock is read before and after.
// For the cleanness, a synth renders one unchanging tone, whose windowed spectrum is split into
// wanted harmonics and everything else; a plain square wave goes through the same meter. Both tone
// sources offer tick() and speaker(), so render() takes either.
constexpr int kRateHz = 48000;
constexpr std::size_t kCallbackFrames = 512;

// Counts only the calling thread's CPU time, so waiting and other programs' work stay out; only
// differences between two readings mean anything.
double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Keeps a tone list playing over and over, queuing each tone as soon as the game would.
struct LoopingTones {
  TonePlayer player;
  // Views of the caller's arrays, which must outlive this object. The lists must not be empty, and
  // each frequency needs a duration at the same index.
  std::span<const int> frequencies_hz;
  std::span<const float> durations_ticks;
  std::size_t next = 0;

  LoopingTones(std::span<const int> frequencies, std::span<const float> durations)
      : frequencies_hz(frequencies), durations_ticks(durations) {
    feed();
  }
  void feed() {
    // Stops as soon as more than one tone waits or more than one tick is left.
    while (player.waitingCount() <= 1 && player.ticksLeft() <= 1) {
      player.playTone(frequencies_hz[next], durations_ticks[next]);
      next = (next + 1) % frequencies_hz.size();
    }
  }
  SpeakerState tick() {
    // The state is taken before the queue is topped up, so the top-up serves the ticks that
    // follow.
    const SpeakerState state = player.tick();
    feed();
    return state;
  }
  SpeakerState speaker() { return player.speaker(); }
};

// CPU microseconds that the callback spends per second of sound.
double callbackCostUs(std::span<const int> frequencies_hz, std::span<const float> durations_ticks) {
  ToneSynth synth(kRateHz);
  LoopingTones tones(frequencies_hz, durations_ticks);
  std::vector<float> block(kCallbackFrames);
  constexpr int kSeconds = 60;
  // 60 * 48000 / 512 = 5625 blocks, with no remainder, so dividing by kSeconds below is exact.
  const std::size_t blocks = kSeconds * kRateHz / kCallbackFrames;
  const double start = threadCpuSeconds();
  for (std::size_t b = 0; b < blocks; ++b) {
    synth.render(block, tones);
  }
  return (threadCpuSeconds() - start) * 1e6 / kSeconds;
}

// In-place forward transform, unscaled. The size must be a power of two, since both stages work by
// halving and doubling it.
void fft(std::vector<std::complex<double>>& data) {
  const std::size_t n = data.size();
  // Puts the data in bit-reversed order: j counts up with its carry running from the top bit down.
  // For n = 8, j goes 4, 2, 6, 1 and so on.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) {
      j ^= bit;
    }
    j ^= bit;
    // Swaps each pair once; without the test a second swap would undo the first.
    if (i < j) {
      std::swap(data[i], data[j]);
    }
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(length));
    for (std::size_t i = 0; i < n; i += length) {
      std::complex<double> w = 1.0;
      for (std::size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> even = data[i + k];
        const std::complex<double> odd = data[i + k + length / 2] * w;
        data[i + k] = even + odd;
        data[i + k + length / 2] = even - odd;
        w *= step;
      }
    }
  }
}

// Energy outside the odd harmonics of `fundamental_hz` relative to the fundamental's, in dB. The
// Blackman-Harris window keeps the harmonics' own leakage near -92 dB.
double aliasedEnergyDb(const std::vector<float>& samples, double fundamental_hz) {
  const std::size_t n = samples.size();
  std::vector<std::complex<double>> spectrum(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    // Falls to 0.00006 at the start and reaches 1 in the middle, which hides the jump where the
    // tone is cut off.
    const double window =
        0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    spectrum[i] = samples[i] * window;
  }
  fft(spectrum);
  const double bin_hz = static_cast<double>(kRateHz) / static_cast<double>(n);
  constexpr double kLobeBins = 6.0;
  double fundamental = 0.0;
  double aliased = 0.0;
  // Leaves out bin 0, the constant offset, and the mirrored upper half.
  for (std::size_t bin = 1; bin < n / 2; ++bin) {
    const double power = std::norm(spectrum[bin]);
    const double harmonic = std::round(static_cast<double>(bin) * bin_hz / fundamental_hz);
    const bool odd_harmonic = std::fmod(harmonic, 2.0) == 1.0;
    // The tone rarely falls exactly on a bin, and the window widens its peak, so 6 bins either
    // side (about 4.4 Hz at 65536 samples) belong to a harmonic.
    const bool near = std::fabs(static_cast<double>(bin) - harmonic * fundamental_hz / bin_hz) <= kLobeBins;
    // Even harmonics count as aliased, and so do bins 1 to 6, whose nearest harmonic is 0. For
    // 1000 Hz the last wanted harmonic is the 23rd.
    if (near && harmonic == 1.0) {
      fundamental += power;
    } else if (!(near && odd_harmonic && harmonic * fundamental_hz < kRateHz / 2.0)) {
      aliased += power;
    }
  }
  return 10.0 * std::log10(aliased / fundamental);
}

struct Steady {
  SpeakerState state;
  SpeakerState tick() { return state; }
  SpeakerState speaker() { return state; }
};

}  // namespace

int main() {
  const int jingle_hz[] = {1000, 900, 1000, 900, 500};
  const float jingle_ticks[] = {5, 5, 2, 2, 5};
  const int low_hz[] = {100};
  const int lowest_hz[] = {37};
  const float long_ticks[] = {10};
  std::printf("callback CPU time per second of sound (48 kHz, %zu-frame callbacks):\n", kCallbackFrames);
  std::printf("  jingle (1000/900/500 Hz): %8.1f us\n", callbackCostUs(jingle_hz, jingle_ticks));
  std::printf("  100 Hz:                   %8.1f us\n", callbackCostUs(low_hz, long_ticks));
  std::printf("  37 Hz (most harmonics):   %8.1f us\n", callbackCostUs(lowest_hz, long_ticks));

  constexpr std::uint16_t kDivisor = 1193;
  // Harmonics multiply any error here: 0.2 Hz off would be 4.6 Hz at the 23rd, already beyond the
  // 6 bins.
  const double fundamental_hz = TonePlayer::kTimerHz / kDivisor;
  ToneSynth synth(kRateHz);
  Steady steady{{true, kDivisor}};
  // Discarded, about 85 ms, so that the start of the tone stays out of the measurement; the same
  // synth then carries on.
  std::vector<float> warm_up(4096);
  synth.render(warm_up, steady);
  // 65536 samples, a power of two as fft() needs.
  std::vector<float> tone(1 << 16);
  synth.render(tone, steady);
  // The same measurement of a plain two-level square wave, to show what the meter sees in aliasing.
  std::vector<float> naive(tone.size());
  for (std::size_t i = 0; i < naive.size(); ++i) {
    // The fraction of a cycle passed picks the level. The level itself cancels out in the ratio.
    naive[i] = std::fmod(static_cast<double>(i) * fundamental_hz / kRateHz, 1.0) < 0.5 ? 0.25f : -0.25f;
  }
  std::printf("aliased energy of a %.2f Hz tone relative to its fundamental:\n", fundamental_hz);
  std::printf("  rendered:           %7.1f dB (goal -60 or lower)\n", aliasedEnergyDb(tone, fundamental_hz));
  std::printf("  plain square wave:  %7.1f dB\n", aliasedEnergyDb(naive, fundamental_hz));
  return 0;
}
