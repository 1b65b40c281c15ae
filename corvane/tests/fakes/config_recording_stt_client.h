/*
 * Lets a test set a client's answers beforehand and inspect the engine's setup calls afterwards.
 * The test fills a ConfigClientScript and wraps it in a registry; when the registry's factory
 * runs, the script builds a client, copies its current answers into it and keeps a pointer to it.
 * The test then reads the records from that client or calls the stored hooks. No lock guards these
 * fields, so the engine's calls and the test's reads must not overlap on different threads.
 */
#pragma once
// A scripted streaming client that says what kind of client it is (coarse
// segments, sync slices, a pause policy, a requested model) and records the
// configuration the engine gives it: every setter's name in call order, the
// vocabulary lists and the hooks, which the test then calls as the client
// would.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/tests/fakes/fake_warm_stt_client.h"

namespace corvane::test {

class ConfigRecordingSttClient final : public FakeWarmSttClient {
 public:
  using FakeWarmSttClient::FakeWarmSttClient;

  // What the client reports.
  bool coarse_segments = false;
  bool sync_slices = false;
  std::optional<VadPauseReportPolicy> policy;
  std::optional<std::string> model;
  std::optional<bool> medical;

  // What the engine gave it.
  std::vector<std::string> config_calls;
  std::vector<std::u32string> command_phrases;
  std::vector<std::u32string> starters;
  std::vector<std::u32string> newline_phrases;
  std::vector<std::u32string> dedup_vocab;
  // Empty until the setter is called, which tells "never configured" apart from "configured to
  // false".
  std::optional<bool> caret_context;
  // Empty until set; calling an empty std::function throws std::bad_function_call, so a test
  // should first make sure the hook was given.
  std::function<void(const SttSessionConfig&)> session_listener;
  std::function<void(const base::Json&)> engine_listener;
  DocumentContextProvider document_context;
  CommitSpellcheckProvider commit_spellcheck;

  // The queries read the fields at call time, so a test can still change the answers of a client
  // that is already built.
  bool uses_coarse_stable_segments() const override { return coarse_segments; }
  bool uses_sync_slices() const override { return sync_slices; }
  std::optional<VadPauseReportPolicy> vad_pause_policy() const override { return policy; }
  std::optional<std::string> speech_model() const override { return model; }
  std::optional<bool> medical_mode() const override { return medical; }

  // The span does not own its strings, so they are copied. The list is replaced while the call log
  // grows: a call with two phrases and then one with a single phrase leave two log entries and one
  // phrase.
  void set_command_phrases(std::span<const std::u32string> phrases) override {
    config_calls.push_back("set_command_phrases");
    command_phrases.assign(phrases.begin(), phrases.end());
  }
  void set_parameterized_starters(std::span<const std::u32string> phrases) override {
    config_calls.push_back("set_parameterized_starters");
    starters.assign(phrases.begin(), phrases.end());
  }
  void set_newline_command_phrases(std::span<const std::u32string> phrases) override {
    config_calls.push_back("set_newline_command_phrases");
    newline_phrases.assign(phrases.begin(), phrases.end());
  }
  void set_dedup_command_vocab(std::span<const std::u32string> phrases) override {
    config_calls.push_back("set_dedup_command_vocab");
    dedup_vocab.assign(phrases.begin(), phrases.end());
  }
  void set_voice_commands(std::span<const std::string> phrases) override {
    config_calls.push_back("set_voice_commands");
    // Passed on to the base class, so its own handling still takes place; this class adds just the
    // entry in the call log.
    FakeWarmSttClient::set_voice_commands(phrases);
  }
  void set_keyterms(std::span<const std::string> terms) override {
    config_calls.push_back("set_keyterms");
    FakeWarmSttClient::set_keyterms(terms);
  }
  void set_engine_config_listener(std::function<void(const base::Json&)> listener) override {
    config_calls.push_back("set_engine_config_listener");
    engine_listener = std::move(listener);
  }
  void set_session_config_listener(std::function<void(const SttSessionConfig&)> listener) override {
    config_calls.push_back("set_session_config_listener");
    session_listener = std::move(listener);
  }
  void set_sync_caret_conversation_context(bool enabled) override {
    config_calls.push_back("set_sync_caret_conversation_context");
    caret_context = enabled;
  }
  void set_document_context_payload(DocumentContextProvider provider) override {
    config_calls.push_back("set_document_context_payload");
    document_context = std::move(provider);
  }
  void set_commit_spellcheck(CommitSpellcheckProvider provider) override {
    config_calls.push_back("set_commit_spellcheck");
    commit_spellcheck = std::move(provider);
  }
};

// What the next clients the engine builds report, and every client built.
struct ConfigClientScript {
  bool coarse_segments = false;
  bool sync_slices = false;
  std::optional<VadPauseReportPolicy> policy;
  std::optional<std::string> model;
  std::optional<bool> medical;
  // In build order. The shared ownership keeps a client readable after the engine has dropped its
  // own pointer.
  std::vector<std::shared_ptr<ConfigRecordingSttClient>> built;

  // Copies the answers as they stand now, so a later change to the script reaches the next client
  // but none already built.
  std::shared_ptr<ConfigRecordingSttClient> make(std::string name = "fake") {
    auto client = std::make_shared<ConfigRecordingSttClient>(std::move(name));
    client->coarse_segments = coarse_segments;
    client->sync_slices = sync_slices;
    client->policy = policy;
    client->model = model;
    client->medical = medical;
    built.push_back(client);
    return client;
  }
};

// Every mode is served by a client of `script`.
inline std::shared_ptr<const SttClientRegistry> config_recording_clients(
    const std::shared_ptr<ConfigClientScript>& script) {
  auto registry = std::make_shared<SttClientRegistry>();
  for (SttMode mode : {SttMode::MISTRAL, SttMode::ASSEMBLY, SttMode::ASSEMBLY_SYNC}) {
    // The factory ignores the configuration it is passed and holds the script by shared pointer,
    // so the script lives as long as the registry. The three modes share it, so `built` mixes
    // their clients.
    registry->classes[mode] = SttClientClass{"ConfigRecordingSttClient",
                                             [script](const SttClientConfig&) -> std::shared_ptr<SttClient> {
                                               return script->make();
                                             }};
  }
  return registry;
}

// An environment of `values` only.
inline std::function<std::optional<std::string>(std::string_view)> env_of(
    std::shared_ptr<std::map<std::string, std::string>> values) {
  // The map is shared and searched on each call, so a test that keeps its pointer can change
  // values later. A name not in the map gives nullopt and never falls back to the process
  // environment; one mapped to an empty string still counts as set.
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    // The map's default ordering has no lookup by string_view, hence the temporary string.
    const auto found = values->find(std::string(name));
    if (found == values->end()) return std::nullopt;
    return found->second;
  };
}

}  // namespace corvane::test
