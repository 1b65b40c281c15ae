#include "corvane/audio/vad_native_session.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <string_view>

#include "corvane/audio/vad_model.h"
#include "platform/memory/huge_page_block.h"

namespace corvane {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kInputSamples = VAD_CONTEXT_SAMPLES + VAD_FRAME_SAMPLES;  // 576
constexpr std::size_t kReflectSamples = 64;
constexpr std::size_t kPaddedSamples = kInputSamples + kReflectSamples;  // 640
constexpr std::size_t kWindowTaps = 256;
constexpr std::size_t kHop = 128;
constexpr std::size_t kBins = kWindowTaps / 2 + 1;  // 129
constexpr std::size_t kHidden = 128;
constexpr std::size_t kGates = 4 * kHidden;

// The converted graph's operators in order, as the forward pass below
// evaluates them.
constexpr std::array<std::string_view, 44> kOperators = {
    "Reshape",   "Pad",     "Reshape", "Conv", "Slice",   "Slice",   "Pow",        "Pow",       "Add",
    "Sqrt",      "Conv",    "Relu",    "Conv", "Relu",    "Conv",    "Relu",       "Conv",      "Relu",
    "Gather",    "Gather",  "Gather",  "Gemm", "Gemm",    "Add",     "Split",      "Sigmoid",   "Sigmoid",
    "Tanh",      "Sigmoid", "Mul",     "Mul",  "Add",     "Tanh",    "Mul",        "Unsqueeze", "Unsqueeze",
    "Unsqueeze", "Concat",  "Relu",    "Conv", "Sigmoid", "Squeeze", "ReduceMean", "Unsqueeze"};

struct EncoderLayer {
  const char* name;
  std::size_t inputs;
  std::size_t outputs;
  std::size_t stride;
};
constexpr std::array<EncoderLayer, 4> kEncoder = {{
    {"model.encoder.0.reparam_conv", kBins, 128, 1},
    {"model.encoder.1.reparam_conv", 128, 64, 2},
    {"model.encoder.2.reparam_conv", 64, 64, 2},
    {"model.encoder.3.reparam_conv", 64, kHidden, 1},
}};
constexpr std::size_t kEncoderTaps = 3;

[[noreturn]] void invalid(const std::string& what) { throw VadModelInvalid("not the voice-activity model: " + what); }

// The values of the float initializer `name`, which must have `dims`.
const std::vector<float>& weights_of(const OnnxGraph& graph, const std::string& name,
                                     const std::vector<std::int64_t>& dims) {
  const OnnxTensor* tensor = graph.initializer(name);
  if (!tensor) invalid("no initializer " + name);
  if (tensor->data_type != ONNX_FLOAT) invalid("initializer " + name + " is not float");
  if (tensor->dims != dims) {
    invalid("initializer " + name + " has the shape " + onnx_shape_text(tensor->dims) + ", expected " +
            onnx_shape_text(dims));
  }
  return tensor->floats;
}

std::int64_t dim(std::size_t value) { return static_cast<std::int64_t>(value); }

// A convolution's [output][input][tap] weights in the pass's layout.
VadConvWeights conv_weights(const std::vector<float>& weights, std::vector<float> bias, std::size_t inputs,
                            std::size_t outputs, std::size_t taps, std::size_t stride, std::size_t padding) {
  VadConvWeights conv{inputs, outputs, taps, stride, padding, std::vector<float>(weights.size()), std::move(bias)};
  for (std::size_t o = 0; o < outputs; ++o) {
    for (std::size_t i = 0; i < inputs; ++i) {
      for (std::size_t k = 0; k < taps; ++k) {
        conv.weights[(k * inputs + i) * outputs + o] = weights[(o * inputs + i) * taps + k];
      }
    }
  }
  return conv;
}

// A convolution as the pass runs it: the shape of VadConvWeights, its
// weights and bias in the session's block.
struct Layer {
  std::size_t inputs = 0;
  std::size_t outputs = 0;
  std::size_t taps = 0;
  std::size_t stride = 1;
  std::size_t padding = 0;
  const float* weights = nullptr;
  const float* bias = nullptr;
};

std::size_t output_length(const Layer& conv, std::size_t input_length) {
  return (input_length + 2 * conv.padding - conv.taps) / conv.stride + 1;
}

// The weights in one block, in the order a frame reads them: a frame reads
// all 1.2 MB, mostly evicted from the caches since the frame before, and
// one huge page spares the walks of some 300 small ones.
class WeightBlock {
 public:
  explicit WeightBlock(std::size_t count)
      : memory_(count * sizeof(float)), data_(static_cast<float*>(memory_.data())), capacity_(count) {}

  const float* append(const std::vector<float>& values) {
    if (values.size() > capacity_ - used_) throw std::logic_error("the weight block is too small");
    float* at = data_ + used_;
    std::copy(values.begin(), values.end(), at);
    used_ += values.size();
    return at;
  }

 private:
  platform::memory::HugePageBlock memory_;
  float* data_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

// The windows of one layer that a product serves at once: a layer has at
// most four (the transform's and the first convolution's).
constexpr std::size_t kMaxWindows = 4;

// How far ahead of the rows being multiplied their successors are asked
// into the cache. The block holds every weight in the order a frame reads
// them, so near a matrix's end this reaches into the next one; most of a
// frame's weights have left the caches since the frame before, and the
// processor's own prefetch does not run far enough ahead to hide that.
constexpr std::size_t kPrefetchBytes = 8192;
constexpr std::size_t kCacheLine = 64;

// sums[i][c] += the sum over j < 4 of w0[j * columns + c] * vectors[i][r + j]
// for each of N windows: every weight of the four rows is loaded once for
// all the windows.
template <std::size_t N>
inline void add_rows(float* const* sums, const float* const* vectors, std::size_t r, const float* __restrict w0,
                     std::size_t columns) {
  const float* __restrict w1 = w0 + columns;
  const float* __restrict w2 = w1 + columns;
  const float* __restrict w3 = w2 + columns;
  float x[N][4];
  float* s[N];
  for (std::size_t i = 0; i < N; ++i) {
    s[i] = sums[i];
    for (std::size_t j = 0; j < 4; ++j) x[i][j] = vectors[i][r + j];
  }
  for (std::size_t c = 0; c < columns; ++c) {
    const float a0 = w0[c];
    const float a1 = w1[c];
    const float a2 = w2[c];
    const float a3 = w3[c];
#pragma GCC unroll 4
    for (std::size_t i = 0; i < N; ++i) s[i][c] += a0 * x[i][0] + a1 * x[i][1] + a2 * x[i][2] + a3 * x[i][3];
  }
}

// The same for the single row r.
template <std::size_t N>
inline void add_row(float* const* sums, const float* const* vectors, std::size_t r, const float* __restrict w,
                    std::size_t columns) {
  float x[N];
  float* s[N];
  for (std::size_t i = 0; i < N; ++i) {
    s[i] = sums[i];
    x[i] = vectors[i][r];
  }
  for (std::size_t c = 0; c < columns; ++c) {
    const float a = w[c];
#pragma GCC unroll 4
    for (std::size_t i = 0; i < N; ++i) s[i][c] += a * x[i];
  }
}

template <std::size_t N>
inline void add_products_of(float* const* sums, const float* const* vectors, const float* matrix, std::size_t rows,
                            std::size_t columns) {
  std::size_t r = 0;
  for (; r + 4 <= rows; r += 4) {
    const char* ahead = reinterpret_cast<const char*>(matrix + r * columns) + kPrefetchBytes;
    for (std::size_t b = 0; b < 4 * columns * sizeof(float); b += kCacheLine) __builtin_prefetch(ahead + b, 0, 3);
    add_rows<N>(sums, vectors, r, matrix + r * columns, columns);
  }
  for (; r < rows; ++r) add_row<N>(sums, vectors, r, matrix + r * columns, columns);
}

// sums[i][c] += the sum over r of matrix[r][c] * vectors[i][r], for each of
// `count` (1 to kMaxWindows) windows: the product of a row-major
// [rows][columns] matrix's transpose with each window's vector, added to
// that window's sum. The matrix is read once for all the windows, not once
// per window; four rows go in each pass so that a sum is read and written a
// quarter as often. Every sum sees the same additions in the same order
// whatever the number of windows, so a score does not depend on how its
// windows were grouped. The loops along columns carry no dependence and
// vectorise. On x86-64 a second copy is built for x86-64-v3 (AVX2, FMA),
// which the loader picks where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void add_products(float* const* sums, const float* const* vectors, std::size_t count, const float* matrix,
                  std::size_t rows, std::size_t columns) {
  switch (count) {
    case 1:
      add_products_of<1>(sums, vectors, matrix, rows, columns);
      break;
    case 2:
      add_products_of<2>(sums, vectors, matrix, rows, columns);
      break;
    case 3:
      add_products_of<3>(sums, vectors, matrix, rows, columns);
      break;
    default:
      add_products_of<kMaxWindows>(sums, vectors, matrix, rows, columns);
      break;
  }
}

void add_product(float* sum, const float* matrix, const float* vector, std::size_t rows, std::size_t columns) {
  add_products(&sum, &vector, 1, matrix, rows, columns);
}

// The taps [first, end) of output window `t` that fall inside the input,
// not on the padding.
struct TapRange {
  std::size_t first = 0;
  std::size_t end = 0;
};

TapRange taps_inside(const Layer& conv, std::size_t t, std::size_t input_length) {
  const std::size_t origin = t * conv.stride;
  const std::size_t first = origin < conv.padding ? conv.padding - origin : 0;
  std::size_t end = conv.taps;
  while (end > first && origin + end - 1 - conv.padding >= input_length) --end;
  return {first, std::max(first, end)};
}

// `input` is [input_length][inputs], `output` [output_length][outputs].
// The windows go through each weight block together. With one input channel
// (the transform) a window's taps are one run of the input, so windows with
// the same taps inside share one product over the taps' rows; otherwise
// each tap is one [inputs][outputs] block, applied to every window the tap
// falls inside.
void convolve(const Layer& conv, const float* input, std::size_t input_length, float* output,
              std::size_t output_length) {
  std::array<TapRange, kMaxWindows> ranges;
  std::array<float*, kMaxWindows> sums;
  std::array<const float*, kMaxWindows> vectors;
  for (std::size_t begin = 0; begin < output_length; begin += kMaxWindows) {
    const std::size_t windows = std::min(kMaxWindows, output_length - begin);
    for (std::size_t i = 0; i < windows; ++i) {
      float* sum = output + (begin + i) * conv.outputs;
      std::copy(conv.bias, conv.bias + conv.outputs, sum);
      ranges[i] = taps_inside(conv, begin + i, input_length);
    }
    const auto input_at = [&](std::size_t i, std::size_t tap) {
      return input + ((begin + i) * conv.stride + tap - conv.padding) * conv.inputs;
    };
    if (conv.inputs == 1) {
      for (std::size_t i = 0; i < windows;) {
        const TapRange range = ranges[i];
        std::size_t count = 0;
        for (; i < windows && ranges[i].first == range.first && ranges[i].end == range.end; ++i, ++count) {
          sums[count] = output + (begin + i) * conv.outputs;
          vectors[count] = input_at(i, range.first);
        }
        if (range.end > range.first) {
          add_products(sums.data(), vectors.data(), count, conv.weights + range.first * conv.outputs,
                       range.end - range.first, conv.outputs);
        }
      }
      continue;
    }
    const std::size_t block = conv.inputs * conv.outputs;
    for (std::size_t k = 0; k < conv.taps; ++k) {
      std::size_t count = 0;
      for (std::size_t i = 0; i < windows; ++i) {
        if (k < ranges[i].first || k >= ranges[i].end) continue;
        sums[count] = output + (begin + i) * conv.outputs;
        vectors[count] = input_at(i, k);
        ++count;
      }
      if (count > 0) add_products(sums.data(), vectors.data(), count, conv.weights + k * block, conv.inputs, conv.outputs);
    }
  }
}

void relu(std::span<float> values) {
  for (float& v : values) v = std::max(v, 0.0f);
}

float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

std::size_t float_count(const VadConvWeights& conv) { return conv.weights.size() + conv.bias.size(); }

class NativeVadSession final : public VadModelSession {
 public:
  explicit NativeVadSession(const VadGraphWeights& w)
      : block_(float_count(w.stft) +
               std::accumulate(w.encoder.begin(), w.encoder.end(), std::size_t{0},
                               [](std::size_t n, const VadConvWeights& c) { return n + float_count(c); }) +
               w.lstm.size() + w.lstm_bias.size() + w.decoder.size()),
        decoder_bias_(w.decoder_bias) {
    // In the order a frame reads them.
    stft_ = pack(w.stft);
    for (std::size_t layer = 0; layer < w.encoder.size(); ++layer) encoder_[layer] = pack(w.encoder[layer]);
    lstm_ = block_.append(w.lstm);
    lstm_bias_ = block_.append(w.lstm_bias);
    decoder_ = block_.append(w.decoder);

    lengths_[0] = output_length(stft_, kPaddedSamples);
    spectrum_.resize(lengths_[0] * stft_.outputs);
    magnitude_.resize(lengths_[0] * kBins);
    for (std::size_t layer = 0; layer < encoder_.size(); ++layer) {
      lengths_[layer + 1] = output_length(encoder_[layer], lengths_[layer]);
      encoded_[layer].resize(lengths_[layer + 1] * encoder_[layer].outputs);
    }
  }

  VadModelOutputs run(std::span<const float> input, std::span<const float, VAD_STATE_VALUES> state) override {
    if (input.size() != kInputSamples) {
      throw std::invalid_argument("the voice-activity graph takes " + std::to_string(kInputSamples) + " samples, not " +
                                  std::to_string(input.size()));
    }
    std::copy(input.begin(), input.end(), padded_.begin());
    for (std::size_t k = 0; k < kReflectSamples; ++k) padded_[kInputSamples + k] = input[kInputSamples - 2 - k];

    convolve(stft_, padded_.data(), kPaddedSamples, spectrum_.data(), lengths_[0]);
    for (std::size_t t = 0; t < lengths_[0]; ++t) {
      const float* bins = spectrum_.data() + t * stft_.outputs;
      for (std::size_t f = 0; f < kBins; ++f) {
        const float re = bins[f];
        const float im = bins[kBins + f];
        magnitude_[t * kBins + f] = std::sqrt(re * re + im * im);
      }
    }

    const float* layer_input = magnitude_.data();
    for (std::size_t layer = 0; layer < encoder_.size(); ++layer) {
      convolve(encoder_[layer], layer_input, lengths_[layer], encoded_[layer].data(), lengths_[layer + 1]);
      relu(encoded_[layer]);
      layer_input = encoded_[layer].data();
    }

    // The cell reads the first window of the last layer.
    const float* x = encoded_.back().data();
    const float* hidden = state.data();
    const float* cell = state.data() + kHidden;
    std::copy(lstm_bias_, lstm_bias_ + kGates, gates_.begin());
    add_product(gates_.data(), lstm_, x, kHidden, kGates);
    add_product(gates_.data(), lstm_ + kHidden * kGates, hidden, kHidden, kGates);

    VadModelOutputs out;
    float* next_hidden = out.state.data();
    float* next_cell = out.state.data() + kHidden;
    float logit = decoder_bias_;
    for (std::size_t n = 0; n < kHidden; ++n) {
      const float in_gate = sigmoid(gates_[n]);
      const float forget_gate = sigmoid(gates_[kHidden + n]);
      const float candidate = std::tanh(gates_[2 * kHidden + n]);
      const float out_gate = sigmoid(gates_[3 * kHidden + n]);
      next_cell[n] = forget_gate * cell[n] + in_gate * candidate;
      next_hidden[n] = out_gate * std::tanh(next_cell[n]);
      logit += decoder_[n] * std::max(next_hidden[n], 0.0f);
    }
    out.probability = sigmoid(logit);
    return out;
  }

 private:
  Layer pack(const VadConvWeights& conv) {
    const float* weights = block_.append(conv.weights);
    const float* bias = block_.append(conv.bias);
    return Layer{conv.inputs, conv.outputs, conv.taps, conv.stride, conv.padding, weights, bias};
  }

  WeightBlock block_;
  Layer stft_;
  std::array<Layer, 4> encoder_;
  const float* lstm_ = nullptr;
  const float* lstm_bias_ = nullptr;
  const float* decoder_ = nullptr;
  float decoder_bias_;
  std::array<std::size_t, 5> lengths_ = {};  // windows after the transform and after each encoder layer
  std::array<float, kPaddedSamples> padded_ = {};
  std::vector<float> spectrum_;
  std::vector<float> magnitude_;
  std::array<std::vector<float>, 4> encoded_;
  std::array<float, kGates> gates_ = {};
};

}  // namespace

VadGraphWeights vad_graph_weights(const OnnxGraph& graph) {
  if (graph.inputs != std::vector<std::string>{"input", "state"}) invalid("its inputs are not input and state");
  if (graph.outputs != std::vector<std::string>{"output", "stateN"}) invalid("its outputs are not output and stateN");
  if (!std::equal(graph.op_types.begin(), graph.op_types.end(), kOperators.begin(), kOperators.end())) {
    invalid("its operators are not the expected ones");
  }

  VadGraphWeights w;
  const std::vector<float>& basis =
      weights_of(graph, "model.stft.forward_basis_buffer", {dim(2 * kBins), 1, dim(kWindowTaps)});
  w.stft = conv_weights(basis, std::vector<float>(2 * kBins, 0.0f), 1, 2 * kBins, kWindowTaps, kHop, 0);

  for (std::size_t layer = 0; layer < kEncoder.size(); ++layer) {
    const EncoderLayer& spec = kEncoder[layer];
    const std::string name = spec.name;
    const std::vector<float>& weights =
        weights_of(graph, name + ".weight", {dim(spec.outputs), dim(spec.inputs), dim(kEncoderTaps)});
    const std::vector<float>& bias = weights_of(graph, name + ".bias", {dim(spec.outputs)});
    w.encoder[layer] = conv_weights(weights, bias, spec.inputs, spec.outputs, kEncoderTaps, spec.stride, 1);
  }

  const std::vector<float>& input_weights =
      weights_of(graph, "model.decoder.rnn.weight_ih", {dim(kGates), dim(kHidden)});
  const std::vector<float>& hidden_weights =
      weights_of(graph, "model.decoder.rnn.weight_hh", {dim(kGates), dim(kHidden)});
  const std::vector<float>& input_bias = weights_of(graph, "model.decoder.rnn.bias_ih", {dim(kGates)});
  const std::vector<float>& hidden_bias = weights_of(graph, "model.decoder.rnn.bias_hh", {dim(kGates)});
  w.lstm.resize(2 * kHidden * kGates);
  for (std::size_t g = 0; g < kGates; ++g) {
    for (std::size_t j = 0; j < kHidden; ++j) {
      w.lstm[j * kGates + g] = input_weights[g * kHidden + j];
      w.lstm[(kHidden + j) * kGates + g] = hidden_weights[g * kHidden + j];
    }
  }
  w.lstm_bias.resize(kGates);
  for (std::size_t g = 0; g < kGates; ++g) w.lstm_bias[g] = input_bias[g] + hidden_bias[g];

  w.decoder = weights_of(graph, "model.decoder.decoder.2.weight", {1, dim(kHidden), 1});
  w.decoder_bias = weights_of(graph, "model.decoder.decoder.2.bias", {1})[0];
  return w;
}

std::unique_ptr<VadModelSession> open_native_vad_session(const fs::path& model) {
  try {
    return std::make_unique<NativeVadSession>(vad_graph_weights(read_onnx_graph(model)));
  } catch (const std::runtime_error& e) {
    throw VadModelInvalid(model.string() + ": " + e.what());
  }
}

}  // namespace corvane
