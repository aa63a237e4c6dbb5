// The speech fixture shared by the voice detector's tests and benchmark: 16 kHz mono s16le
// audio and onnxruntime's probability for each of its windows.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vorn::audio::testing {

inline std::string testdata_path(const std::string& name) {
  return std::string(VORN_AUDIO_TESTDATA) + "/" + name;
}

inline std::vector<std::int16_t> speech_samples() {
  std::ifstream in(testdata_path("vad_speech_16k.s16"), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto low = static_cast<std::uint8_t>(bytes[2 * i]);
    const auto high = static_cast<std::uint8_t>(bytes[2 * i + 1]);
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  }
  return samples;
}

inline std::vector<float> reference_probabilities() {
  std::ifstream in(testdata_path("vad_speech_reference.json"));
  return nlohmann::json::parse(in).at("windows").get<std::vector<float>>();
}

}  // namespace vorn::audio::testing
