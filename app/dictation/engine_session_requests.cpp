#include "app/dictation/engine_session_requests.h"

#include <chrono>
#include <variant>

#include "app/engine_link/engine_reply.h"

namespace app {

using namespace std::chrono_literals;

base::Json sessionStartPayload(const SessionStartRequest& request) {
  base::Json payload = base::Json::object();
  if (request.wavSignedUrl) payload["wav_signed_url"] = *request.wavSignedUrl;
  if (request.metaSignedUrl) payload["meta_signed_url"] = *request.metaSignedUrl;
  payload["idle_timeout_s"] = 60;
  payload["max_duration_s"] = 3600;
  if (request.websocketAudio) payload["audio_source"] = "websocket";
  if (!request.startAttemptId.empty()) payload["start_attempt_id"] = request.startAttemptId;
  if (!request.dareduzivId.empty()) payload["dareduziv_uuid"] = request.dareduzivId;
  payload["colon_command_mode"] = "standard";
  if (request.literalTranscript) payload["literal_transcript"] = true;
  if (request.cernerSectionDemo) payload["cerner_section_demo"] = true;
  payload["no_auto_punctuation"] = request.noAutoPunctuation;
  if (request.syncCaretConversationContext) payload["sync_caret_conversation_context"] = true;
  if (!request.sttMode.empty()) payload["stt_mode"] = request.sttMode;
  if (request.authToken && !request.authToken->empty()) payload["auth_token"] = request.authToken->reveal();
  payload["build_channel"] = request.buildChannel;
  return payload;
}

QCoro::Task<Outcome<Unit>> primeCapture(CorvaneClient& client) {
  Outcome<base::Json> reply =
      co_await client.request("audio.prime_capture", base::Json::object(), "audio.prime_capture.response", 3s);
  if (!reply.ok()) co_return reply.failurePtr();
  co_return replyOutcome<AudioFailure>(reply.value(), "audio.prime_capture.response", "Mic prime capture failed",
                                       ReplyErrorUse::nonEmpty);
}

QCoro::Task<Outcome<EngineSessionStartResult>> startSession(CorvaneClient& client, SessionStartRequest request) {
  client.forgetSessionStartMemory();
  Outcome<base::Json> reply =
      co_await client.request("session.start", sessionStartPayload(request), "session.start.response", 10s);
  if (!reply.ok()) co_return reply.failurePtr();
  ReplyResult<EngineSessionStartResult> result = readSessionStartReply(reply.value());
  if (auto* failure = std::get_if<ReplyFailure>(&result)) {
    co_return FailurePtr(std::make_shared<const NetworkFailure>(failure->message));
  }
  co_return std::get<EngineSessionStartResult>(std::move(result));
}

QCoro::Task<Outcome<Unit>> configureCommandHints(CorvaneClient& client, base::Json payload) {
  Outcome<base::Json> reply =
      co_await client.request("commands.configure", std::move(payload), "commands.configure.response");
  if (!reply.ok()) co_return reply.failurePtr();
  co_return replyOutcome<NetworkFailure>(reply.value(), "commands.configure.response",
                                         "Failed to configure command hints on engine", ReplyErrorUse::none);
}

}  // namespace app
