/*
 * Answers the sync routes by replaying the script against posted audio. answer() picks the route,
 * answer_slice() validates the form and finds the session, and replay() feeds the audio to that
 * session's stretch finder and collects the words that fall due. A session keeps its finder,
 * script position and slice count between posts, so its slices must arrive in the order of the
 * audio.
 */
#include "devproxy/sync_replay.h"

#include <charconv>
#include <span>
#include <utility>
#include <vector>

#include "base/text_forms.h"
#include "devproxy/multipart_form.h"

namespace corvane::tools {

namespace {

// 16000 samples of 2 bytes a second make 32 bytes per millisecond.
constexpr std::int64_t kBytesPerMs = kReplaySampleRate * 2 / 1000;

ProxyHttpReply json_reply(int status, const base::Json& body, std::string log) {
  // Invalid UTF-8 is replaced, since a strict dump would throw on it.
  return {status, body.dump(-1, ' ', false, base::Json::error_handler_t::replace), {}, std::move(log)};
}

ProxyHttpReply refused(int status, const std::string& reason) {
  return json_reply(status, base::Json{{"detail", reason}},
                    "sync slice refused (" + std::to_string(status) + "): " + reason);
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

}  // namespace

std::optional<std::pair<int, long>> parse_slice_knob(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  int slice = 0;
  long value = 0;
  const std::string_view left = text.substr(0, colon);
  const std::string_view right = text.substr(colon + 1);
  const auto a = std::from_chars(left.data(), left.data() + left.size(), slice);
  const auto b = std::from_chars(right.data(), right.data() + right.size(), value);
  // Both sides must be used up to the last character: "3:250" gives 3 and 250, while "3:250ms",
  // "3:", "0:5" and "3:-1" give none. A number too large for its type also gives none.
  if (a.ec != std::errc() || a.ptr != left.data() + left.size() || b.ec != std::errc() ||
      b.ptr != right.data() + right.size() || slice < 1 || value < 0) {
    return std::nullopt;
  }
  return std::make_pair(slice, value);
}

SyncReplay::SyncReplay(std::shared_ptr<const ReplayScript> script, StretchOptions stretches, SyncSliceKnobs knobs)
    : script_(std::move(script)), stretches_(stretches), knobs_(std::move(knobs)) {
  if (!knobs_.config.is_object()) knobs_.config = base::Json::object();
}

std::optional<ProxyHttpReply> SyncReplay::answer(std::string_view method, std::string_view path,
                                                 std::string_view content_type, std::string_view body) {
  // Matched by suffix, so the routes answer under any prefix.
  if (path.ends_with(kSyncConfigRoute)) {
    if (method != "GET") return json_reply(405, base::Json{{"detail", "GET only"}}, "sync config refused (405)");
    return json_reply(200, knobs_.config, "sync config: " + std::to_string(knobs_.config.size()) + " setting(s)");
  }
  if (!path.ends_with(kSyncSliceRoute)) return std::nullopt;
  if (method != "POST") return json_reply(405, base::Json{{"detail", "POST only"}}, "sync slice refused (405)");
  return answer_slice(content_type, body);
}

// All the refusals come before the session lookup, so a refused post creates no session and uses
// up no slice number.
ProxyHttpReply SyncReplay::answer_slice(std::string_view content_type, std::string_view body) {
  std::string reason;
  const std::optional<std::vector<FormPart>> parts = parse_multipart_form(content_type, body, reason);
  if (!parts) return refused(400, reason);
  const FormPart* audio = find_form_part(*parts, "audio");
  const FormPart* config_part = find_form_part(*parts, "config");
  if (!audio) return refused(400, "the \"audio\" part is missing");
  if (!config_part) return refused(400, "the \"config\" part is missing");
  base::JsonParseError error;
  const base::Json config = base::parse_outside_json(config_part->data, error);
  if (config.is_discarded() || !config.is_object()) return refused(400, "the config is not a JSON object");
  const auto rate = config.find("sample_rate");
  if (rate == config.end() || !rate->is_number_integer() || *rate != kReplaySampleRate) {
    return refused(400, "the sample rate is not 16000");
  }
  // Whole samples per slice also mean that the finder holds no odd byte over to the next one.
  if (audio->data.size() % 2 != 0) return refused(400, "the audio has an odd number of bytes");
  const auto audio_ms = static_cast<std::int64_t>(audio->data.size()) / kBytesPerMs;
  if (audio_ms > kSyncSliceMaxMs) return refused(400, "the audio is longer than 120 s");

  const auto id_field = config.find("session_id");
  const std::string session_id = id_field != config.end() && id_field->is_string() ? id_field->get<std::string>() : "";
  const auto close_field = config.find("close_reason");
  const std::string close_reason =
      close_field != config.end() && close_field->is_string() ? close_field->get<std::string>() : "";
  // Posts without a text session_id share one session. The finder is built when an id is first
  // seen; later posts go on with it.
  Session& session = sessions_.try_emplace(session_id, stretches_).first->second;
  // Counted before the failure lookup, so a failed slice uses up its number: with a failure set
  // for slice 2, the same audio posted again is slice 3 and gets its words.
  const int slice = ++session.slices;
  const std::string name = "sync session " + base::log_clip(session_id, 40) + " slice " + std::to_string(slice) +
                           " (" + base::log_clip(close_reason, 20) + ", " + std::to_string(audio_ms) + " ms)";
  ProxyHttpReply reply;
  // Skipping replay() is what keeps the state: the finder does not take in this audio, and no word
  // is marked as released.
  if (const auto failure = knobs_.failures.find(slice); failure != knobs_.failures.end()) {
    reply = json_reply(failure->second, base::Json{{"detail", "scripted failure"}},
                       name + ": scripted " + std::to_string(failure->second) + ", replay state kept");
  } else {
    const std::vector<std::string> words = replay(session, audio->data, close_reason == "stop");
    ++answered_;
    reply = json_reply(200, base::Json{{"text", joined(words)}, {"session_id", session_id}},
                       name + ": " + std::to_string(words.size()) + " word(s) \"" + joined(words) + "\"");
  }
  // Applies to scripted failures as well. The delay is only noted in the reply; nothing waits
  // here.
  if (const auto delay = knobs_.delays.find(slice); delay != knobs_.delays.end()) {
    reply.delay = delay->second;
    reply.log += ", answered after " + std::to_string(delay->second.count()) + " ms";
  }
  return reply;
}

std::vector<std::string> SyncReplay::replay(Session& session, std::string_view pcm, bool closes) const {
  std::vector<std::string> words;
  const auto release_until = [&](std::int64_t elapsed_ms) {
    if (!session.playing) return;
    const std::vector<ScriptWord> script_words = heard_whole_words(script_->stretches[*session.playing]);
    // Stops at the first word not yet due, which keeps script order. With words ending at 300 and
    // 700 ms, a slice that reaches 500 ms into the stretch gives the first, and released makes the
    // next slice start at the second.
    while (session.released < script_words.size() && script_words[session.released].end_ms <= elapsed_ms) {
      words.push_back(script_words[session.released++].text);
    }
  };
  std::vector<StretchEvent> events = session.finder.feed(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(pcm.data()), pcm.size()));
  if (closes) {
    // Appended after the events of this slice's own audio, so the last words follow those already
    // due. If the audio itself closed the stretch, this adds nothing.
    const std::vector<StretchEvent> last = session.finder.close();
    events.insert(events.end(), last.begin(), last.end());
  }
  for (const StretchEvent& event : events) {
    switch (event.kind) {
      case StretchEvent::Kind::opened: {
        // Stretches past the script's end are counted too, but leave playing empty and so release
        // no words.
        const std::size_t index = session.stretches_seen++;
        session.released = 0;
        session.playing.reset();
        if (index < script_->stretches.size()) session.playing = index;
        break;
      }
      case StretchEvent::Kind::heard:
        release_until(event.at_ms);
        break;
      case StretchEvent::Kind::closed:
        // Releases every word left, even those whose end time lies beyond the stretch, so speech
        // shorter than the script loses none.
        release_until(INT64_MAX);
        session.playing.reset();
        break;
    }
  }
  return words;
}

}  // namespace corvane::tools
