// Lists the tones of a recording and checks them against the game's jingle.
//   vellora_tone_check [--rate HZ] [--jingle] FILE
// FILE ('-' for standard input) holds raw signed 16-bit little-endian mono samples, as
//   parec --format=s16le --channels=1 --rate=HZ --raw
// writes them. With --jingle the exit status is 0 when the jingle is there, tone for tone.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "sound/tone_analysis.h"

int main(int argc, char** argv) {
  int rate_hz = 48000;
  bool jingle = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--rate" && i + 1 < argc) {
      rate_hz = std::stoi(argv[++i]);
    } else if (argument == "--jingle") {
      jingle = true;
    } else if (path.empty() && (argument == "-" || !argument.starts_with("-"))) {
      path = argument;
    } else {
      std::cerr << "usage: vellora_tone_check [--rate HZ] [--jingle] FILE\n";
      return 2;
    }
  }
  if (path.empty() || rate_hz <= 0) {
    std::cerr << "usage: vellora_tone_check [--rate HZ] [--jingle] FILE\n";
    return 2;
  }
  std::string bytes;
  if (path == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      std::cerr << "vellora_tone_check: cannot read " << path << "\n";
      return 2;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  const auto tones = vellora::sound::findTones(vellora::sound::samplesFromS16le(bytes), rate_hz);
  std::cout << vellora::sound::describeTones(tones);
  if (!jingle) {
    return 0;
  }
  const auto differences = vellora::sound::compareTones(tones, vellora::sound::kJingle);
  for (const std::string& difference : differences) {
    std::cout << "not the jingle: " << difference << "\n";
  }
  if (differences.empty()) {
    std::cout << "the jingle\n";
  }
  return differences.empty() ? 0 : 1;
}
