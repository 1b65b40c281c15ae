#pragma once
// The recognition client for the whole-turn provider behind the proxy. Its
// frames restate the provider turn on every partial; the client turns them
// into append-only tokens, by character growth for the word-by-word models
// and by the append-only words of "final_text" (or content anchoring) for
// the coarse-segment family, whose emissions are also cut at command
// phrases.
//
// Settings come from the environment when the client is built. The setters
// only store values: the configuration frame is built anew for every
// connection, so a value set mid-session applies from the next one. Loop
// thread only, like the base client's hooks.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/stt/assembly/config_frame.h"
#include "corvane/stt/assembly/delta_state.h"
#include "corvane/stt/assembly/word_tables.h"
#include "corvane/stt/base_stt_client.h"

namespace corvane {

inline constexpr std::string_view ASSEMBLY_ENDPOINT_PATH = "/ws/stt/assembly";

class AssemblySttClient final : public BaseSttClient {
 public:
  explicit AssemblySttClient(SttClientConfig config, SttClientServices services = {},
                             SttReconnectSettings settings = {});

  std::string_view class_name() const override { return "AssemblySttClient"; }
  // Its proxy route keeps a socket open between presses.
  bool supports_warm_segments() const override { return true; }

  // A contextual prompt and an agent context for the next connection; an
  // empty text or none takes the key out of the frame again.
  void set_prompt(std::optional<std::string> prompt);
  void set_agent_context(std::optional<std::string> agent_context);
  // Trimmed, blanks skipped, the first spelling of each term kept.
  void set_keyterms(std::span<const std::string> keyterms) override;
  void set_voice_commands(std::span<const std::string> phrases) override;
  // Called on every connection; an empty builder opts out again.
  void set_commit_spellcheck(assembly::CommitSpellcheckBuilder builder) override;

  void set_command_phrases(std::span<const std::u32string> phrases) override;
  void set_parameterized_starters(std::span<const std::u32string> phrases) override;
  void set_newline_command_phrases(std::span<const std::u32string> phrases) override;
  void set_dedup_command_vocab(std::span<const std::u32string> phrases) override;

  // The coarse-segment family delivers complete, stable multi-word segments.
  bool uses_coarse_stable_segments() const override { return u3pro_; }

  // The text one frame appends, or none, by the model family's path.
  std::optional<std::u32string> handle_text_delta(const base::Json& frame);
  static bool is_end_of_turn(const base::Json& frame);

  // A press starts on a reused warm socket.
  void reset_press_turn_state() override { state_.reset_press_turn_state(); }
  std::optional<std::int64_t> last_turn_order() const override { return state_.turn_order; }
  // The base's reset, then back to the turn state of a just-built client;
  // configuration and tables are kept.
  void reset() override {
    BaseSttClient::reset();
    state_.reset();
  }

  double stop_task_wait_s() const override;
  std::pair<std::optional<std::string>, std::optional<bool>> requested_session_model() const override {
    return {settings_.model, settings_.use_medical_mode};
  }
  // Finalizes a turn whose end-of-turn frame a stop cut off, through the
  // base client's emission; does nothing once that turn is finalized.
  void flush_holdback_on_stop() override;

 protected:
  base::Json build_config_frame() const override;
  TextDeltaReading read_text_delta(const base::Json& frame) override;
  void on_session_created() override;

 private:
  assembly::AssemblySettings settings_;
  bool u3pro_ = false;
  std::optional<std::string> prompt_;
  std::optional<std::string> agent_context_;
  std::vector<std::string> keyterms_;
  std::vector<std::string> voice_commands_;
  assembly::CommitSpellcheckBuilder commit_spellcheck_;
  assembly::AssemblyWordTables tables_;
  assembly::AssemblyDeltaState state_;
};

}  // namespace corvane
