#pragma once

#include <span>
#include <string>
#include <vector>

namespace vellora::sound {

// The length of a player tick: 2048 counts of the PC's 1,193,182 Hz timer.
inline constexpr double kTickSeconds = 2048.0 / 1193182.0;

// One tone heard in a recording: where it starts and how long it lasts, in seconds, and its pitch.
struct Tone {
  double start_s = 0;
  double length_s = 0;
  double frequency_hz = 0;

  double ticks() const { return length_s / kTickSeconds; }
};

// Finds the square-wave tones in mono samples (any scale; silence is what stays below a tenth of
// the loudest sample): each tone is a run of zero crossings at one steady spacing, and a tone ends
// where the spacing changes or the sound stops.
std::vector<Tone> findTones(std::span<const float> samples, int rate_hz);

struct ExpectedTone {
  double frequency_hz = 0;
  int ticks = 0;
};

// The five tones of the game's jingle, back to back: the pitches the speaker gives for the timer
// divisors of 1000, 900 and 500 Hz, and the lengths in player ticks.
inline constexpr ExpectedTone kJingle[] = {
    {1000.2, 165}, {900.5, 165}, {1000.2, 66}, {900.5, 66}, {500.1, 165},
};

// How far a tone may be from what is expected. A tone's ends are found to within about half a
// period, so a length holds to a couple of ticks.
struct Tolerance {
  double frequency_fraction = 0.002;
  double ticks = 2.5;
  // Silence between tones that follow one another.
  double gap_s = 0.003;
};

// The differences between the tones found and those expected, in order, one line each; empty when
// they match. The tones must follow one another without a gap.
std::vector<std::string> compareTones(const std::vector<Tone>& found, std::span<const ExpectedTone> expected,
                                      const Tolerance& tolerance = {});

// The tones as a table, for messages.
std::string describeTones(const std::vector<Tone>& tones);

// Raw signed 16-bit little-endian mono samples (what parec --format=s16le --channels=1 writes) as
// floats from -1 to 1.
std::vector<float> samplesFromS16le(const std::string& bytes);

}  // namespace vellora::sound
