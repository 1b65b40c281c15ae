#pragma once
// The engine requests of a dictation start and of the command hints, over
// the engine link's request channel: "session.start" with its payload,
// "audio.prime_capture" (wakes the warm microphone) and
// "commands.configure".
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/engine_link/corvane_client.h"
#include "app/store/records/engine_link_records.h"
#include "base/json.h"
#include "base/secret.h"

namespace app {

struct SessionStartRequest {
  std::optional<std::string> wavSignedUrl{};
  std::optional<std::string> metaSignedUrl{};
  // The phone microphone supplies the audio.
  bool websocketAudio = false;
  std::string startAttemptId{};
  std::string dareduzivId{};
  // A contextual-edit session.
  bool literalTranscript = false;
  bool cernerSectionDemo = false;
  bool noAutoPunctuation = false;
  bool syncCaretConversationContext = false;
  std::string sttMode{};
  std::optional<base::Secret> authToken{};
  // "dogfood", "dev" or "production".
  std::string buildChannel = "production";
};

// Keys in the engine's order; optional keys only when they apply.
base::Json sessionStartPayload(const SessionStartRequest& request);

// The link's failure, else an AudioFailure with the reply's error or "Mic
// prime capture failed".
QCoro::Task<Outcome<Unit>> primeCapture(CorvaneClient& client);
// Forgets the link's last recognition status and pipeline event first, so
// that what arrives next belongs to this session.
QCoro::Task<Outcome<EngineSessionStartResult>> startSession(CorvaneClient& client, SessionStartRequest request);
// A reply without success is "Failed to configure command hints on engine".
QCoro::Task<Outcome<Unit>> configureCommandHints(CorvaneClient& client, base::Json payload);

}  // namespace app
