#pragma once
// One slice's exchange with the proxy: the configuration object, the
// multipart request (the raw PCM and the configuration), and how the reply
// is read. Building and reading are pure; post_slice performs the exchange
// on the pooled HTTP client.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json.h"
#include "base/task_group.h"
#include "corvane/http/http_client.h"
#include "corvane/stt/sync/slice_scheduler.h"

namespace corvane {

inline constexpr int kSyncSampleRate = 16000;

struct SliceConfigInputs {
  std::vector<std::string> keyterms = {};
  std::vector<std::string> voice_commands = {};
  std::string session_id = {};
  std::string build_channel = {};
  CloseReason reason = CloseReason::stop;
  // A non-empty caret document context replaces the conversation context.
  std::optional<base::Json> document_context = {};
  std::vector<std::string> conversation_context = {};  // already trimmed
  std::optional<base::Json> pre_inject = {};  // sent when a non-empty object
  std::string system_prompt = {};
  std::string isolated_prompt = {};
  std::optional<std::int64_t> speech_end_to_post_ms = {};
};

base::Json slice_config(const SliceConfigInputs& inputs);

// Whole milliseconds from the last speech to `now_s`, truncated; none when
// there was no speech time or the clock stepped back.
std::optional<std::int64_t> speech_end_gap_ms(double speech_end_ts, double now_s);

// The POST: "Authorization" only with a token; the parts "audio"
// (slice.pcm, audio/pcm) and "config" (application/json), in that order.
HttpRequest slice_http_request(std::string url, std::string_view token, std::string_view pcm,
                               const base::Json& config, double timeout_s);

struct SliceReply {
  // Without the control characters of corvane/text/control_characters.h,
  // then trimmed.
  std::string text = {};
  bool spoken_period = false;
  std::optional<base::Json> pre_inject = {};  // an object, when the proxy sent one
};

// A 200 reply read leniently (wrong types take their missing values; the
// proxy's command positions are left out when the text lost characters), with
// its success line; any other status or a body that is not JSON (or not
// UTF-8) is a failed slice, logged. Never throws.
std::optional<SliceReply> read_slice_reply(const HttpResponse& response, std::int64_t seq, CloseReason reason,
                                           double proxy_ms, const base::Json& config);

// Sends the request once on `http`; a transport failure or time-out of the
// whole exchange is a failed slice, logged. `now` is the monotonic clock.
// Cancelling `cancel` abandons the exchange at once (its connection is
// closed) and throws the cancellation error.
boost::asio::awaitable<std::optional<SliceReply>> post_slice(AsyncHttpClient& http, HttpRequest request,
                                                             std::int64_t seq, CloseReason reason,
                                                             base::Json config, std::function<double()> now,
                                                             base::CancelToken cancel = {});

}  // namespace corvane
