#pragma once
// The voice-activity graph evaluated in plain C++: the weights are taken
// from the model file's initializers once, laid out for the forward pass,
// and every frame runs on buffers sized at load (nothing is allocated per
// frame). The forward pass is the converted graph's, written out:
//   - the 576-sample row is reflect-padded by 64 samples on the right;
//   - a short-time Fourier transform as a convolution (258 filters of 256
//     taps, stride 128: four windows), then the magnitude of each of the 129
//     bins;
//   - four convolutions of 3 taps, padding 1, strides 1, 2, 2 and 1, each
//     followed by a ReLU (129 -> 128 -> 64 -> 64 -> 128 channels, four
//     windows down to one);
//   - one LSTM cell (gates i, f, g, o) on that vector with the state's
//     hidden and cell rows, giving the next state;
//   - a ReLU, a 1x1 convolution to one value and a sigmoid: the probability.
// open_native_vad_session (vad_model.h) opens it from a file.
#include <array>
#include <cstddef>
#include <vector>

#include "corvane/audio/onnx_graph_reader.h"

namespace corvane {

// One 1-D convolution: weights as [tap][input channel][output channel], so
// that the innermost loop runs along output channels.
struct VadConvWeights {
  std::size_t inputs = 0;
  std::size_t outputs = 0;
  std::size_t taps = 0;
  std::size_t stride = 1;
  std::size_t padding = 0;  // zeros on each side
  std::vector<float> weights = {};
  std::vector<float> bias = {};
};

struct VadGraphWeights {
  // The transform's filters (one input channel, no bias): 129 real
  // filters, then 129 imaginary ones.
  VadConvWeights stft = {};
  std::array<VadConvWeights, 4> encoder = {};
  // The LSTM cell's input and hidden weights as one [input; hidden] x
  // [gate] matrix, and the sum of its two biases.
  std::vector<float> lstm = {};
  std::vector<float> lstm_bias = {};
  std::vector<float> decoder = {};
  float decoder_bias = 0.0f;
};

// The weights of `graph`, checked: its inputs, outputs, operators and the
// names, types and shapes of the initializers must be those of the
// voice-activity graph. Throws VadModelInvalid naming what differs.
VadGraphWeights vad_graph_weights(const OnnxGraph& graph);

}  // namespace corvane
