#include "audio/vad_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/vad_weights.h"

namespace vorn::audio {

namespace {

constexpr std::size_t kFftSize = 256;
constexpr std::size_t kHop = 128;
constexpr std::size_t kFrames = 4;
constexpr std::size_t kBins = 129;
constexpr std::size_t kBasisRows = 2 * kBins;
constexpr std::size_t kPaddedSamples = kVadInputSamples + kVadContextSamples;
constexpr std::size_t kTaps = 3;
constexpr std::size_t kHidden = kVadHiddenUnits;
constexpr std::size_t kGates = 4 * kHidden;

struct ConvLayer {
  std::size_t in_channels, out_channels, weights, bias;
};

// Offsets in values of each block, in the blob and in the model alike: the
// model keeps the blob's blocks where they are, only transposed (below).
constexpr std::size_t kBasis = 0;
constexpr ConvLayer kEncoder[] = {
    {kBins, 128, 66048, 115584},
    {128, 64, 115712, 140288},
    {64, 64, 140352, 152640},
    {64, 128, 152704, 177280},
};
constexpr std::size_t kRecurrentWeights = 177408;  // input weights, then hidden weights
constexpr std::size_t kRecurrentBias = kRecurrentWeights + 2 * kGates * kHidden;
constexpr std::size_t kDecoderWeights = kRecurrentBias + kGates;
constexpr std::size_t kDecoderBias = kDecoderWeights + kHidden;

constexpr bool layout_is_contiguous() {
  std::size_t next = kBasis + kBasisRows * kFftSize;
  for (const ConvLayer& layer : kEncoder) {
    if (layer.weights != next) return false;
    next += layer.out_channels * layer.in_channels * kTaps;
    if (layer.bias != next) return false;
    next += layer.out_channels;
  }
  return next == kRecurrentWeights;
}
static_assert(layout_is_contiguous());
static_assert(kDecoderBias + 1 == kVadBlobValues);

// The model stores every weight matrix with one row per input value (inputs ×
// outputs), so that the hot loops below run over outputs: contiguous, free of
// reductions, and vectorised by GCC exactly as written.
std::vector<float> transpose_blocks(std::span<const float> blob) {
  std::vector<float> model(blob.begin(), blob.end());
  for (std::size_t r = 0; r < kBasisRows; ++r) {
    for (std::size_t k = 0; k < kFftSize; ++k) {
      model[kBasis + k * kBasisRows + r] = blob[kBasis + r * kFftSize + k];
    }
  }
  // Convolution rows are ordered by tap, then input channel, to match the
  // input windows of three positions laid out position after position.
  for (const ConvLayer& l : kEncoder) {
    for (std::size_t o = 0; o < l.out_channels; ++o) {
      for (std::size_t i = 0; i < l.in_channels; ++i) {
        for (std::size_t k = 0; k < kTaps; ++k) {
          model[l.weights + (k * l.in_channels + i) * l.out_channels + o] =
              blob[l.weights + (o * l.in_channels + i) * kTaps + k];
        }
      }
    }
  }
  // The input and hidden weights become one matrix over [input; hidden].
  for (std::size_t g = 0; g < kGates; ++g) {
    for (std::size_t n = 0; n < 2 * kHidden; ++n) {
      const std::size_t block = n < kHidden ? 0 : kGates * kHidden;
      model[kRecurrentWeights + n * kGates + g] =
          blob[kRecurrentWeights + block + g * kHidden + n % kHidden];
    }
  }
  return model;
}

// y[c][o] += Σ_n w[n][o] · x[c][n] for Cols input vectors at once. Four weight
// rows per pass keep each slice of y in registers across four multiply-adds.
template <std::size_t Inputs, std::size_t Outputs, std::size_t Cols>
[[gnu::always_inline]] inline void multiply_add(const float* w,
                                                const std::array<const float*, Cols>& xs,
                                                float* y) {
  constexpr std::size_t kWhole = Inputs - Inputs % 4;
  for (std::size_t n = 0; n < kWhole; n += 4) {
    const float* w0 = w + n * Outputs;
    const float* w1 = w0 + Outputs;
    const float* w2 = w1 + Outputs;
    const float* w3 = w2 + Outputs;
    for (std::size_t c = 0; c < Cols; ++c) {
      const float* x = xs[c] + n;
      float* yc = y + c * Outputs;
      for (std::size_t o = 0; o < Outputs; ++o) {
        yc[o] += w0[o] * x[0] + w1[o] * x[1] + w2[o] * x[2] + w3[o] * x[3];
      }
    }
  }
  for (std::size_t n = kWhole; n < Inputs; ++n) {
    for (std::size_t c = 0; c < Cols; ++c) {
      for (std::size_t o = 0; o < Outputs; ++o) y[c * Outputs + o] += w[n * Outputs + o] * xs[c][n];
    }
  }
}

float sigmoid(float z) { return 1.0F / (1.0F + std::exp(-z)); }

// The input followed by its mirror image without the edge sample: the
// model's reflection padding of 64 samples on the right.
[[gnu::always_inline]] inline std::array<float, kPaddedSamples> reflect_pad(const float* x) {
  std::array<float, kPaddedSamples> padded{};
  std::copy(x, x + kVadInputSamples, padded.begin());
  for (std::size_t m = 0; m < kVadContextSamples; ++m) {
    padded[kVadInputSamples + m] = x[kVadInputSamples - 2 - m];
  }
  return padded;
}

// Activations position after position, with a zero position on each side:
// the convolutions' padding, so every window of three positions is one
// contiguous run of values.
template <std::size_t Channels, std::size_t Positions>
using Padded = std::array<float, (Positions + 2) * Channels>;

// Magnitudes of 4 frames at hop 128, 129 bins each.
[[gnu::always_inline]] inline void spectrum(const float* blob, const float* x,
                                            Padded<kBins, kFrames>& out) {
  const std::array<float, kPaddedSamples> padded = reflect_pad(x);
  std::array<const float*, kFrames> frames{};
  for (std::size_t t = 0; t < kFrames; ++t) frames[t] = padded.data() + t * kHop;
  std::array<float, kFrames * kBasisRows> parts{};  // real, then imaginary, per frame
  multiply_add<kFftSize, kBasisRows>(blob + kBasis, frames, parts.data());
  for (std::size_t t = 0; t < kFrames; ++t) {
    const float* re = parts.data() + t * kBasisRows;
    const float* im = re + kBins;
    float* bins = out.data() + (t + 1) * kBins;
    for (std::size_t b = 0; b < kBins; ++b) bins[b] = std::sqrt(re[b] * re[b] + im[b] * im[b]);
  }
}

// One convolution (kernel 3, padding 1) followed by ReLU.
template <std::size_t In, std::size_t Out, std::size_t InLen, std::size_t Stride>
[[gnu::always_inline]] inline void convolve(const float* blob, const ConvLayer& layer,
                                            const Padded<In, InLen>& in,
                                            Padded<Out, (InLen - 1) / Stride + 1>& out) {
  constexpr std::size_t kOutLen = (InLen - 1) / Stride + 1;
  std::array<const float*, kOutLen> windows{};
  for (std::size_t j = 0; j < kOutLen; ++j) {
    windows[j] = in.data() + j * Stride * In;
    std::copy_n(blob + layer.bias, Out, out.data() + (j + 1) * Out);
  }
  multiply_add<kTaps * In, Out>(blob + layer.weights, windows, out.data() + Out);
  for (std::size_t v = Out; v < (kOutLen + 1) * Out; ++v) out[v] = std::max(0.0F, out[v]);
}

// Gate order: input, forget, cell, output.
[[gnu::always_inline]] inline void recurrent_cell(const float* blob, const float* u,
                                                  VadRecurrentState& state) {
  std::array<float, 2 * kHidden> uh{};
  std::copy_n(u, kHidden, uh.begin());
  std::copy(state.h.begin(), state.h.end(), uh.begin() + kHidden);
  std::array<float, kGates> g{};
  std::copy_n(blob + kRecurrentBias, kGates, g.begin());
  multiply_add<2 * kHidden, kGates, 1>(blob + kRecurrentWeights, {uh.data()}, g.data());
  for (std::size_t n = 0; n < kHidden; ++n) {
    const float input_gate = sigmoid(g[n]);
    const float forget_gate = sigmoid(g[kHidden + n]);
    const float candidate = std::tanh(g[2 * kHidden + n]);
    const float output_gate = sigmoid(g[3 * kHidden + n]);
    state.c[n] = input_gate * candidate + forget_gate * state.c[n];
    state.h[n] = std::tanh(state.c[n]) * output_gate;
  }
}

[[gnu::always_inline]] inline float decode(const float* blob, const VadRecurrentState& state) {
  float sum = blob[kDecoderBias];
  for (std::size_t n = 0; n < kHidden; ++n) {
    sum += std::max(0.0F, state.h[n]) * blob[kDecoderWeights + n];
  }
  return sigmoid(sum);
}

// The whole pass is built twice, for plain x86-64 and for AVX2 with FMA, and
// the loader picks what the processor runs: the wider vectors halve the
// multiply-adds. The steps above are always inlined so each copy has its own.
[[gnu::target_clones("arch=x86-64-v3", "default")]] float forward(const float* blob,
                                                                  VadRecurrentState& state,
                                                                  const float* x) {
  Padded<kBins, 4> spectra{};
  Padded<128, 4> e1{};
  Padded<64, 2> e2{};
  Padded<64, 1> e3{};
  Padded<128, 1> e4{};
  spectrum(blob, x, spectra);
  // Positions per layer: 4 → 4 → 2 → 1 → 1 (strides 1, 2, 2, 1).
  convolve<kBins, 128, 4, 1>(blob, kEncoder[0], spectra, e1);
  convolve<128, 64, 4, 2>(blob, kEncoder[1], e1, e2);
  convolve<64, 64, 2, 2>(blob, kEncoder[2], e2, e3);
  convolve<64, 128, 1, 1>(blob, kEncoder[3], e3, e4);
  recurrent_cell(blob, e4.data() + 128, state);
  return decode(blob, state);
}

}  // namespace

Result<VadModel> VadModel::from_blob(std::span<const float> blob) {
  if (blob.size() != kVadBlobValues) return fail("weights blob has unexpected length");
  return VadModel(transpose_blocks(blob));
}

const VadModel& VadModel::embedded() {
  // The blob holds little-endian floats, the byte order of every target.
  static_assert(std::endian::native == std::endian::little);
  static const VadModel model = [] {
    const std::span<const std::byte> bytes = embedded_vad_weights();
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    auto sliced = from_blob(values);
    if (!sliced || bytes.size() % sizeof(float) != 0) {
      // The build checks the blob's length, so this is a damaged executable.
      std::fputs("vorn: embedded voice-detector weights are damaged\n", stderr);
      std::abort();
    }
    return std::move(*sliced);
  }();
  return model;
}

float VadModel::window(VadRecurrentState& state, std::span<const float, kVadInputSamples> x) const {
  return forward(weights_.data(), state, x.data());
}

}  // namespace vorn::audio
