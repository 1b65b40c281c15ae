// The link's requests and one-way messages, and the client's own commands.
#include <QByteArray>
#include <QUuid>

#include "app/core/logging/logging_service.h"
#include "app/engine_link/log_details.h"
#include "app/engine_link/corvane_client.h"
#include "app/engine_link/engine_reply.h"
#include "base/text_forms.h"
#include "base/unicode.h"

namespace app {

namespace {

constexpr std::string_view kTag = "Corvane";

std::string typeOf(const base::Json& message) {
  if (message.is_object()) {
    if (auto it = message.find("type"); it != message.end() && it->is_string()) return it->get<std::string>();
  }
  return {};
}

std::string newRequestId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString(); }

}  // namespace

std::optional<std::string> CorvaneClient::encodeForSend(const base::Json& message) {
  std::string text = message.dump(-1, ' ', false, base::Json::error_handler_t::replace);
  if (text.size() > kMaxOutgoingBytes) {
    logging_.warning("Refused to send message of type \"" + typeOf(message) + "\": " + std::to_string(text.size()) +
                         " bytes is over the engine's limit of " + std::to_string(kMaxOutgoingBytes) + " bytes",
                     kTag, logDetails("engine_message_too_large"));
    return std::nullopt;
  }
  return text;
}

bool CorvaneClient::send(const base::Json& message) { return !writeMessage(message); }

std::optional<std::string> CorvaneClient::writeMessage(const base::Json& message) {
  if (!socket_) {
    logging_.warning("Dropped message of type \"" + typeOf(message) + "\" — WS not connected", kTag, logDetails());
    return std::string("WS not connected");
  }
  const std::optional<std::string> text = encodeForSend(message);
  if (!text) return std::string("message too large");
  if (std::optional<std::string> error = socket_->sendText(*text)) {
    logging_.warning("Failed to send message: " + *error, kTag, logDetails());
    return error;
  }
  return std::nullopt;
}

bool CorvaneClient::sendRawOnOpenLink(const std::string& text) {
  if (!socket_) return false;
  if (const std::optional<std::string> error = socket_->sendText(text)) {
    logging_.warning("Failed to send engine.shutdown over open WS: " + *error, kTag, logDetails());
    return false;
  }
  return true;
}

QCoro::Task<Outcome<base::Json>> CorvaneClient::request(std::string type, base::Json payload,
                                                        std::string responseType,
                                                        std::chrono::milliseconds limit) {
  if (!socket_) co_return makeFailure<NetworkFailure>("Not connected to engine");
  base::Json message = payload.is_object() ? std::move(payload) : base::Json::object();
  std::string requestId;
  if (auto it = message.find("request_id"); it != message.end() && it->is_string() &&
                                             !it->get_ref<const std::string&>().empty()) {
    requestId = it->get<std::string>();
  } else {
    requestId = newRequestId();
  }
  message["type"] = type;
  message["request_id"] = requestId;
  const std::optional<std::string> text = encodeForSend(message);
  if (!text) co_return makeFailure<NetworkFailure>("Engine request failed: message too large");

  const std::string key = responseType + "::" + requestId;
  OneShot<Reply> reply;
  pending_.insert_or_assign(key, reply);
  if (const std::optional<std::string> error = socket_->sendText(*text)) {
    logging_.warning("Failed to send message: " + *error, kTag, logDetails());
  }
  TimerHandle timer = clock_.after(limit, [reply] { reply.set(std::string("timeout")); });
  const std::shared_ptr<bool> alive = alive_;
  auto waiter = reply.wait();
  Reply answer = co_await waiter;
  timer.cancel();
  if (*alive) {
    if (auto it = pending_.find(key); it != pending_.end() && it->second.sameAs(reply)) pending_.erase(it);
  }
  if (auto* json = std::get_if<base::Json>(&answer)) co_return std::move(*json);
  const std::string& error = std::get<std::string>(answer);
  if (error == "timeout") co_return makeFailure<NetworkFailure>("Engine request timed out");
  co_return makeFailure<NetworkFailure>("Engine request failed: " + error);
}

QCoro::Task<bool> CorvaneClient::answersPing(std::chrono::milliseconds limit) {
  if (!connectedPort()) co_return false;
  const std::string payload = std::to_string(++pings_sent_);
  OneShot<bool> answered;
  pings_.insert_or_assign(payload, answered);
  if (const std::optional<std::string> error = socket_->ping(payload)) {
    pings_.erase(payload);
    logging_.warning("Failed to send ping: " + *error, kTag, logDetails());
    co_return false;
  }
  TimerHandle timer = clock_.after(limit, [answered] { answered.set(false); });
  const std::shared_ptr<bool> alive = alive_;
  auto waiter = answered.wait();
  const bool pong = co_await waiter;
  timer.cancel();
  if (*alive) {
    if (auto it = pings_.find(payload); it != pings_.end() && it->second.sameAs(answered)) pings_.erase(it);
  }
  co_return pong;
}

QCoro::Task<Outcome<std::vector<EngineAudioDevice>>> CorvaneClient::listDevices() {
  auto requesting = request("devices.list", base::Json::object(), "devices.list.response");
  Outcome<base::Json> reply = co_await requesting;
  if (!reply.ok()) co_return reply.failurePtr();
  std::vector<EngineAudioDevice> devices;
  const base::Json& json = reply.value();
  if (auto it = json.find("devices"); it != json.end() && !it->is_null()) {
    if (!it->is_array()) co_return makeFailure<NetworkFailure>("Engine request failed: devices is not a list");
    for (const base::Json& item : *it) {
      if (!item.is_object()) co_return makeFailure<NetworkFailure>("Engine request failed: a device is not an object");
      Decoded<EngineAudioDevice> device = engineAudioDeviceFromJson(item);
      if (!device) co_return makeFailure<NetworkFailure>("Engine request failed: " + device.failure().message());
      devices.push_back(std::move(device).value());
    }
  }
  co_return devices;
}

QCoro::Task<Outcome<EngineSelectedDevice>> CorvaneClient::selectAudioDevice(DeviceChoice choice) {
  base::Json payload = base::Json::object();
  if (choice.deviceId && !choice.deviceId->empty()) payload["device_id"] = *choice.deviceId;
  if (choice.deviceName && !choice.deviceName->empty()) payload["device_name"] = *choice.deviceName;
  if (choice.windowsEndpointId && !choice.windowsEndpointId->empty()) {
    payload["windows_endpoint_id"] = *choice.windowsEndpointId;
  }
  if (choice.requireExactOpen) payload["require_exact_open"] = true;
  auto requesting = request("audio.select_device", std::move(payload), "audio.select_device.response");
  Outcome<base::Json> reply = co_await requesting;
  if (!reply.ok()) co_return reply.failurePtr();
  ReplyResult<EngineSelectedDevice> result = readSelectDeviceReply(reply.value());
  if (auto* failure = std::get_if<ReplyFailure>(&result)) {
    co_return FailurePtr(std::make_shared<const AudioFailure>(failure->message));
  }
  co_return std::get<EngineSelectedDevice>(std::move(result));
}

QCoro::Task<Outcome<Unit>> CorvaneClient::syncContextTail(std::string tailText, std::chrono::milliseconds limit) {
  base::Json payload = base::Json::object();
  payload["tail_text"] = std::move(tailText);
  auto requesting = request("context.sync_tail", std::move(payload), "context.sync_tail.response", limit);
  Outcome<base::Json> reply = co_await requesting;
  if (!reply.ok()) co_return reply.failurePtr();
  co_return replyOutcome<NetworkFailure>(reply.value(), "context.sync_tail.response", "Failed to sync context tail");
}

QCoro::Task<Outcome<Unit>> CorvaneClient::sendCaretContext(CaretContext context, std::chrono::milliseconds limit) {
  base::Json payload = base::Json::object();
  payload["text_before"] = std::move(context.textBefore);
  payload["text_after"] = std::move(context.textAfter);
  payload["field_key"] = std::move(context.fieldKey);
  payload["after_commit_id"] = std::move(context.afterCommitId);
  auto requesting = request("context.caret", std::move(payload), "context.caret.response", limit);
  Outcome<base::Json> reply = co_await requesting;
  if (!reply.ok()) co_return reply.failurePtr();
  co_return replyOutcome<NetworkFailure>(reply.value(), "context.caret.response", "Failed to report caret context");
}

QCoro::Task<Outcome<Unit>> CorvaneClient::syncLocalDevices(std::vector<LocalDevice> devices) {
  base::Json list = base::Json::array();
  for (LocalDevice& device : devices) list.push_back({{"id", std::move(device.id)}, {"label", std::move(device.label)}});
  base::Json payload = base::Json::object();
  payload["devices"] = std::move(list);
  auto requesting = request("audio.sync_local_devices", std::move(payload), "audio.sync_local_devices.response");
  Outcome<base::Json> reply = co_await requesting;
  if (!reply.ok()) co_return reply.failurePtr();
  co_return replyOutcome<AudioFailure>(reply.value(), "audio.sync_local_devices.response",
                                       "Failed to sync local audio devices");
}

QCoro::Task<Outcome<Unit>> CorvaneClient::pushPersonalDictionary(base::Json entries) {
  if (!entries.is_array()) entries = base::Json::array();
  auto upper = [](const std::string& text) {
    const Text wide = toText(text);
    return base::unicode::to_upper(wide) == wide;
  };
  for (const base::Json& entry : entries) {
    const std::string misspelled = entry.value("misspelled", "");
    const std::string correct = entry.value("correct", "");
    // The words are the user's vocabulary, learned from patient notes: the
    // line gives their lengths.
    std::string line = "Personal dict entry: misspelled=" + base::text_shape(misspelled) + " (isUpperCase=" +
                       (upper(misspelled) ? "true" : "false") + ") → correct=" + base::text_shape(correct) +
                       " (isUpperCase=" + (upper(correct) ? "true" : "false") + ")";
    if (auto it = entry.find("preferred_display"); it != entry.end() && it->is_string()) {
      line += " preferred=" + base::text_shape(it->get<std::string>());
    }
    logging_.info(line, kTag);
  }
  logging_.info("Pushing " + std::to_string(entries.size()) + " personal dictionary entries to engine", kTag);
  base::Json payload = base::Json::object();
  payload["entries"] = std::move(entries);
  auto requesting = request("personal_dictionary.update", std::move(payload), "personal_dictionary.update.response");
  Outcome<base::Json> reply = co_await requesting;
  if (!reply.ok()) co_return reply.failurePtr();
  // The engine's own error is not shown for this one.
  co_return replyOutcome<NetworkFailure>(reply.value(), "personal_dictionary.update.response",
                                         "Failed to update personal dictionary on engine", ReplyErrorUse::none);
}

base::Json CorvaneClient::documentPostEditPayload(const DocumentPostEditRequest& r) {
  auto given = [](const std::optional<std::string>& text) { return text && !text->empty(); };
  base::Json payload = base::Json::object();
  payload["target_text"] = r.targetText;
  payload["anchor_offset"] = r.anchorOffset;
  payload["protected_spans"] = r.protectedSpans;
  payload["context_before"] = r.contextBefore;
  payload["context_after"] = r.contextAfter;
  payload["max_span_chars"] = 2000;
  payload["profile"] = "sealed_local";
  payload["custom_instructions"] = r.customInstructions;
  if (given(r.userHints)) payload["user_hints"] = *r.userHints;
  if (given(r.systemPrompt)) payload["system_prompt"] = *r.systemPrompt;
  payload["preserve_numbers"] = true;
  payload["preserve_protected_spans"] = true;
  if (!r.dispatchId.empty()) payload["dispatch_id"] = r.dispatchId;
  if (!r.targetRevision.empty()) payload["target_revision"] = r.targetRevision;
  if (!r.targetHash.empty()) payload["target_hash"] = r.targetHash;
  if (r.structureHints.is_object() && !r.structureHints.empty()) payload["structure_hints"] = r.structureHints;
  if (r.spanMetadata.is_array() && !r.spanMetadata.empty()) payload["span_metadata"] = r.spanMetadata;
  if (r.commandSpans.is_array() && !r.commandSpans.empty()) payload["command_spans"] = r.commandSpans;
  return payload;
}

QCoro::Task<Outcome<DocumentPostEditResponse>> CorvaneClient::documentPostEdit(DocumentPostEditRequest r) {
  auto requesting = request("document.post_edit", documentPostEditPayload(r), "document.post_edit.response",
                            std::chrono::seconds(12));
  Outcome<base::Json> reply = co_await requesting;
  if (!reply.ok()) co_return reply.failurePtr();
  Decoded<DocumentPostEditResponse> response = readDocumentPostEditResponse(reply.value());
  if (!response) {
    co_return makeFailure<NetworkFailure>("Engine request failed: " + response.failure().message());
  }
  if (!response.value()->success) {
    const Text& error = response.value()->error;
    co_return FailurePtr(std::make_shared<const NetworkFailure>(
        error.empty() ? Text(U"Document post-edit failed on engine") : error));
  }
  co_return std::move(response).value();
}

QCoro::Task<Outcome<Unit>> CorvaneClient::stopSession() {
  auto requesting = request("session.stop", base::Json::object(), "session.stop.response");
  Outcome<base::Json> reply = co_await requesting;
  if (!reply.ok()) co_return reply.failurePtr();
  co_return replyOutcome<NetworkFailure>(reply.value(), "session.stop.response", "Failed to stop engine session",
                                         ReplyErrorUse::none);
}

void CorvaneClient::syncAuthToken() {
  try {
    // A message the link could not take is logged by the write itself.
    const std::optional<base::Secret> token = context_.readActiveJwt();
    if (token && !token->empty()) {
      sendAuthToken(*token);
    } else {
      clearAuthToken();
    }
  } catch (const std::exception& e) {
    logging_.warning(std::string("Failed to sync auth token to engine: ") + e.what(), kTag, logDetails());
  }
}

void CorvaneClient::sendAuthToken(const base::Secret& token) {
  base::Json message = base::Json::object();
  message["type"] = "auth.token_update";
  message["token"] = token.reveal();
  writeMessage(message);
  logging_.info("Pushed auth token update to engine", kTag);
}

void CorvaneClient::clearAuthToken() {
  base::Json message = base::Json::object();
  message["type"] = "auth.token_update";
  message["token"] = "";
  writeMessage(message);
  logging_.info("Cleared auth token on engine", kTag);
}

void CorvaneClient::sendInjectAck(std::string_view commitId, std::optional<base::Json> timing) {
  base::Json message = base::Json::object();
  message["type"] = "inject.ack";
  message["commit_id"] = std::string(commitId);
  if (timing) message["timing"] = std::move(*timing);
  send(message);
}

bool CorvaneClient::forwardPhoneAudioChunk(const QByteArray& bytes) {
  if (!socket_) return false;
  if (const std::optional<std::string> error = socket_->sendBinary(bytes)) {
    logging_.warning("Failed to forward remote audio chunk: " + *error, kTag, logDetails());
    return false;
  }
  return true;
}

void CorvaneClient::startRemoteAudioForwarding(PhoneAudioStream stream) {
  stopPhoneAudio();
  phone_chunks_ = 0;
  phone_dropped_ = stream.droppedBeforeListener();
  phone_waiter_.emplace();
  OneShot<bool> waiter = *phone_waiter_;
  phone_stream_ = stream;
  const int forwarding = ++phone_forwardings_;
  // A stream that failed keeps its listener, and a stream may outlive this
  // client: the handlers check that the client is still there.
  std::shared_ptr<bool> alive = alive_;
  // Forgets the subscription when it is still this forwarding's.
  auto forget = [this, forwarding] {
    if (phone_forwardings_ == forwarding) phone_stream_.reset();
  };
  stream.listen({
      .chunk =
          [this, alive](const QByteArray& bytes) {
            if (*alive && forwardPhoneAudioChunk(bytes)) ++phone_chunks_;
          },
      .error =
          [this, alive, waiter, forget](const std::string& error) {
            if (!*alive) return;
            logging_.warning("Remote audio stream error: " + error, kTag, logDetails());
            forget();
            waiter.set(true);
          },
      .end =
          [this, alive, waiter, forget] {
            if (!*alive) return;
            logging_.info("Remote audio stream ended (" + std::to_string(phone_chunks_) + " frame(s) forwarded" +
                              (phone_dropped_ > 0 ? ", " + phoneDropsText() : "") + ")",
                          kTag);
            forget();
            waiter.set(true);
          },
  });
  logging_.info("Remote audio forwarding started", kTag);
}

void CorvaneClient::stopRemoteAudioForwarding() {
  // The end line counts the drops of a stream that ended; a stream still
  // open has them counted here.
  const std::string drops = phone_stream_ && phone_dropped_ > 0 ? " (" + phoneDropsText() + ")" : "";
  stopPhoneAudio();
  logging_.info("Remote audio forwarding stopped" + drops, kTag);
}

std::string CorvaneClient::phoneDropsText() const {
  return std::to_string(phone_dropped_) + " chunk(s) dropped unsent";
}

void CorvaneClient::stopPhoneAudio() {
  if (std::optional<PhoneAudioStream> stream = std::exchange(phone_stream_, std::nullopt)) stream->cancel();
  releaseRemoteAudioWaiter();
}

void CorvaneClient::releaseRemoteAudioWaiter() {
  if (!phone_waiter_) return;
  phone_waiter_->set(true);
  phone_waiter_.reset();
}

QCoro::Task<> CorvaneClient::drainPhoneAudio() {
  if (!phone_stream_ || !phone_waiter_ || phone_waiter_->isSet()) co_return;
  const auto started = clock_.monotonicNow();
  EngineClock* clock = &clock_;
  LoggingService* logging = &logging_;
  // true: the stream ended; false: the limit passed first.
  OneShot<bool> outcome;
  phone_waiter_->onSet([outcome](const bool&) { outcome.set(true); });
  TimerHandle limit = clock_.after(kPhoneAudioDrainLimit, [outcome] { outcome.set(false); });
  auto until = outcome.wait();
  const bool drained = co_await until;
  limit.cancel();
  if (drained) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock->monotonicNow() - started);
    logging->info("Phone audio drained in " + std::to_string(waited.count()) + " ms", kTag);
  } else {
    logging->warning(
        "Phone audio stream still open after 300 ms \u2014 stopping without waiting for audio_stop", kTag,
        logDetails());
  }
}

void CorvaneClient::sendTurnReconcileAck(std::int64_t turnOrder, std::int64_t appliedTsMs) {
  base::Json message = base::Json::object();
  message["type"] = "inject.turn_reconcile.ack";
  message["turn_order"] = turnOrder;
  message["timing"] = base::Json{{"applied_ts_ms", appliedTsMs}};
  send(message);
}

}  // namespace app
