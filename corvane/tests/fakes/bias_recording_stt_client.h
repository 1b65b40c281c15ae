#pragma once
// A scripted streaming client that also keeps the biasing lists and the
// latency figures it is given, for tests of the clients that wrap others.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/tests/fakes/fake_warm_stt_client.h"

namespace corvane::test {

class BiasRecordingSttClient final : public FakeWarmSttClient {
 public:
  using FakeWarmSttClient::FakeWarmSttClient;

  std::optional<SttLatencyFigures> figures;
  std::vector<std::string> voice_commands;
  std::vector<std::string> keyterms;
  int bias_pushes = 0;

  void set_voice_commands(std::span<const std::string> phrases) override {
    voice_commands.assign(phrases.begin(), phrases.end());
    ++bias_pushes;
  }
  void set_keyterms(std::span<const std::string> terms) override { keyterms.assign(terms.begin(), terms.end()); }
  std::optional<SttLatencyFigures> latency_telemetry() const override { return figures; }
};

}  // namespace corvane::test
