#pragma once
// What a client's "session.start" hands the orchestrator: the settings it
// keeps for the session (upload URLs, client limits) and the named arguments
// of the start itself. The UI link writes them; the orchestrator owns them.
#include <optional>
#include <string>

#include "base/secret.h"
#include "corvane/records/colon_mode.h"

namespace corvane {

// The per-session configuration that "session.start" writes; the
// orchestrator implements it. The orchestrator clears all four values when a
// running session stops.
class SessionClientSettings {
 public:
  virtual ~SessionClientSettings() = default;

  // Where the session's recording and its metadata are uploaded; empty when
  // none.
  virtual const base::Secret& wav_signed_url() const = 0;
  virtual void set_wav_signed_url(base::Secret url) = 0;
  virtual const base::Secret& meta_signed_url() const = 0;
  virtual void set_meta_signed_url(base::Secret url) = 0;

  // Client-requested limits in seconds; absent: the engine's own default.
  virtual std::optional<double> client_idle_timeout_s() const = 0;
  virtual void set_client_idle_timeout_s(std::optional<double> seconds) = 0;
  virtual std::optional<double> client_max_duration_s() const = 0;
  virtual void set_client_max_duration_s(std::optional<double> seconds) = 0;

  // True while a session runs: its URLs and limits are then in use and a
  // further "session.start" must not replace them.
  virtual bool session_running() const = 0;
};

// The named arguments of the orchestrator's start operation.
struct StartPipelineArgs {
  bool use_websocket_audio = false;  // phone microphone over the UI link
  std::string request_id;
  std::string start_attempt_id;
  std::string dareduziv_uuid;  // the session id to use when not empty
  std::string build_channel;
  ColonCommandMode colon_command_mode = ColonCommandMode::STANDARD;
  bool literal_transcript = false;
  bool cerner_section_demo = false;
  bool no_auto_punctuation = false;
  bool boundary_casing = false;
  bool sync_caret_conversation_context = false;
  // Absent when the command did not carry the field (or carried null).
  std::optional<std::string> stt_mode;
  std::optional<bool> disable_krisp;
  std::optional<base::Secret> auth_token;
};

}  // namespace corvane
