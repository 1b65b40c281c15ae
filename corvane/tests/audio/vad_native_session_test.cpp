// Our own forward pass of the voice-activity graph: the spoken sentence
// scored as the independent runtime scored it, a model file of another
// graph or a broken one refused with its reason, and a refused reload
// leaving the loaded session scoring on.
#include "corvane/audio/vad_native_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "corvane/audio/onnx_graph_reader.h"
#include "corvane/audio/vad_model.h"
#include "corvane/tests/support/vad_fixture.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;

// Turns a missing model into an exception with a plain message, so the tests that need the file
// fail there instead of reading an empty optional.
fs::path bundled_model() {
  const std::optional<fs::path> model = SileroVad::bundled_model_path(VadModelLocations::engine());
  if (!model) throw std::runtime_error("the voice-activity model is not built");
  return *model;
}

// Binary mode and the stream buffer iterators take every byte as it is, whitespace included. A
// file that can't be opened gives an empty string, not an error.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes a span so that a test can score the audio in parts. The detector carries its state from
// one call to the next, and a tail shorter than a frame is left out.
std::vector<double> score(SileroVad& vad, std::span<const std::int16_t> pcm) {
  std::vector<double> probs;
  for (std::size_t start = 0; start + VAD_FRAME_SAMPLES <= pcm.size(); start += VAD_FRAME_SAMPLES) {
    probs.push_back(vad.process_chunk(pcm.subspan(start, VAD_FRAME_SAMPLES)));
  }
  return probs;
}

TEST(NativeVadSession, EveryFrameOfTheSentenceWithinAThousandthOfTheReferenceRuntime) {
  const test::VadFixture fixture = test::load_vad_fixture();
  // Names the opener explicitly, so this test scores with the native session whatever a
  // default-built detector uses.
  SileroVad vad(VadModelLocations::engine(), open_native_vad_session);
  vad.load();
  const std::vector<double> probs = score(vad, fixture.pcm);
  ASSERT_EQ(probs.size(), fixture.frames.size());
  for (std::size_t i = 0; i < probs.size(); ++i) {
    EXPECT_NEAR(probs[i], fixture.frames[i].reference_prob, 1e-3) << "frame " << i;
  }
}

TEST(NativeVadSession, TheBundleCheckPassesOnTheModel) { EXPECT_NO_THROW(run_vad_inference_check(bundled_model())); }

class NativeVadGraphCheck : public ::testing::Test {
 protected:
  // The graph is read once and shared by the suite, so a test that changes it must work on a copy.
  static void SetUpTestSuite() { graph_ = new OnnxGraph(read_onnx_graph(bundled_model())); }
  static void TearDownTestSuite() {
    delete graph_;
    graph_ = nullptr;
  }
  // Returns a reference into the graph, so a case edits the tensor in place. A name that isn't
  // there throws, which keeps a misspelt case from passing as a refusal.
  static OnnxTensor& tensor(OnnxGraph& graph, const std::string& name) {
    for (OnnxTensor& t : graph.initializers) {
      if (t.name == name) return t;
    }
    throw std::logic_error("no initializer " + name);
  }
  static OnnxGraph* graph_;
};
OnnxGraph* NativeVadGraphCheck::graph_ = nullptr;

TEST_F(NativeVadGraphCheck, AGraphThatDiffersIsRefusedNamingWhat) {
  // The untouched graph has to pass first; only then does a refusal below come from the change and
  // not from the graph itself.
  EXPECT_NO_THROW(vad_graph_weights(*graph_));
  struct Case {
    const char* change;
    std::function<void(OnnxGraph&)> apply;
    std::string reason;
  };
  // Each case makes one change to a graph that is otherwise good. Swapping an operator keeps the
  // count the same, so comparing the number of operators alone would not catch it.
  const std::vector<Case> cases = {
      {"a weight gone",
       [](OnnxGraph& g) {
         std::erase_if(g.initializers, [](const OnnxTensor& t) { return t.name == "model.decoder.rnn.weight_hh"; });
       },
       "no initializer model.decoder.rnn.weight_hh"},
      {"a layer of another width",
       [](OnnxGraph& g) {
         OnnxTensor& t = tensor(g, "model.encoder.2.reparam_conv.weight");
         t.dims = {64, 64, 2};
         // The values are resized along with the shape, so the two still agree and the refusal can
         // only be about the shape: 64 * 64 * 2 values where 64 * 64 * 3 are expected.
         t.floats.resize(64 * 64 * 2);
       },
       "initializer model.encoder.2.reparam_conv.weight has the shape [64, 64, 2], expected [64, 64, 3]"},
      {"a bias of another length",
       [](OnnxGraph& g) {
         OnnxTensor& t = tensor(g, "model.encoder.0.reparam_conv.bias");
         t.dims = {129};
         t.floats.resize(129);
       },
       "initializer model.encoder.0.reparam_conv.bias has the shape [129], expected [128]"},
      {"a weight of integers",
       [](OnnxGraph& g) {
         OnnxTensor& t = tensor(g, "model.stft.forward_basis_buffer");
         t.data_type = ONNX_INT64;
         t.floats.clear();
       },
       "initializer model.stft.forward_basis_buffer is not float"},
      {"an operator more", [](OnnxGraph& g) { g.op_types.push_back("Relu"); },
       "its operators are not the expected ones"},
      {"another operator", [](OnnxGraph& g) { g.op_types[1] = "Identity"; }, "its operators are not the expected ones"},
      {"another output", [](OnnxGraph& g) { g.outputs[1] = "hn"; }, "its outputs are not output and stateN"},
      {"an input gone", [](OnnxGraph& g) { g.inputs.pop_back(); }, "its inputs are not input and state"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, or the changes would pile up and an earlier one could be the
    // reason reported.
    OnnxGraph changed = *graph_;
    c.apply(changed);
    try {
      vad_graph_weights(changed);
      ADD_FAILURE() << c.change << " was accepted";
    } catch (const VadModelInvalid& e) {
      EXPECT_EQ(std::string(e.what()), "not the voice-activity model: " + c.reason) << c.change;
    }
  }
}

TEST(NativeVadSession, ABrokenFileIsRefusedWithItsPath) {
  const std::string whole = file_bytes(bundled_model());
  TempDir dir;
  // From clearly wrong to nearly right: nothing, plain text, half the model, and the model short
  // of its last three bytes. The last one shows that a cut at the very end is noticed too.
  const std::vector<std::string> contents = {"", "graph", whole.substr(0, whole.size() / 2),
                                             whole.substr(0, whole.size() - 3)};
  for (const std::string& content : contents) {
    const fs::path path = dir.write("silero_vad.onnx", content);
    try {
      open_native_vad_session(path);
      ADD_FAILURE() << content.size() << " bytes were accepted";
    } catch (const VadModelInvalid& e) {
      // rfind with position 0 asks whether the message starts with this text. The detail after the
      // prefix differs from file to file and is left open.
      EXPECT_EQ(std::string(e.what()).rfind(path.string() + ": not an ONNX model: ", 0), 0u) << e.what();
    }
  }
}

TEST(NativeVadSession, ARefusedReloadKeepsScoringOnTheLoadedSession) {
  const test::VadFixture fixture = test::load_vad_fixture();
  const std::span<const std::int16_t> pcm(fixture.pcm);
  // Halves the number of frames first and then multiplies, so the cut falls between two frames: 7
  // frames give 3 * 512 = 1536 samples. A cut inside a frame would shift all the audio after it
  // and change the scores.
  const std::size_t half = (fixture.frames.size() / 2) * VAD_FRAME_SAMPLES;

  SileroVad reference(VadModelLocations::engine(), open_native_vad_session);
  reference.load();
  const std::vector<double> expected = score(reference, pcm);

  TempDir dir;
  fs::create_directories(dir.path() / "models");
  const std::string whole = file_bytes(bundled_model());
  // Works on a copy of the model in its own directory, because the file is overwritten with a
  // truncated one further down.
  dir.write("models/silero_vad.onnx", whole);
  SileroVad vad(VadModelLocations{dir.path(), {}}, open_native_vad_session);
  vad.load();
  std::vector<double> probs = score(vad, pcm.subspan(0, half));
  dir.write("models/silero_vad.onnx", whole.substr(0, whole.size() / 4));
  EXPECT_THROW(vad.load(), VadModelInvalid);
  // No reset and no new load before this: the second half goes on from the state the first half
  // left.
  const std::vector<double> rest = score(vad, pcm.subspan(half));
  probs.insert(probs.end(), rest.begin(), rest.end());
  // Equal to one unbroken pass without a tolerance. That holds only if the refused load() left the
  // session, the context and the recurrent state as they were.
  EXPECT_EQ(probs, expected);
}

}  // namespace
}  // namespace corvane
