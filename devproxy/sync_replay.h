#pragma once
// The development proxy's sync-slice routes, without the socket. "GET
// …/stt/sync/config" answers the closer settings the proxy was given ({}
// when none). "POST …/stt/sync" takes one closed slice (the multipart parts
// "audio", raw 16-bit PCM at 16 kHz, and "config", JSON) and answers its
// transcript from the script: the slices of one session_id are one stream
// of audio to the level-based stretch finder, each stretch found plays the
// script's next stretch, and a slice's reply carries the words whose end
// time its audio has passed, space-joined as "text". A stretch still open
// at a slice's end goes on in the next slice; the "stop" slice closes it.
// A stretch with a final transcript is heard as its final (revised_words):
// a slice's decode has no earlier partial to revise; a stretch cut where the
// shadow heard a mark is heard with that mark spoken (heard_whole_words).
//
// Knobs per session and slice number (1 for a session's first slice): a
// delay holds the reply that long, a failure answers that status and leaves
// the session's replay state as it was, so the same audio posted again
// replays the same words.
//
// A missing part, a config that is not a JSON object, a rate other than
// 16000, audio of an odd length or over 120 s get 400 with the reason. The
// server refuses bodies over kSyncSliceBodyLimit with 413. Called from the
// proxy's one thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "devproxy/proxy_http.h"
#include "devproxy/replay_script.h"
#include "devproxy/speech_stretches.h"

namespace corvane::tools {

inline constexpr std::string_view kSyncSliceRoute = "/stt/sync";
inline constexpr std::string_view kSyncConfigRoute = "/stt/sync/config";
inline constexpr std::size_t kSyncSliceBodyLimit = 8 * 1024 * 1024;
inline constexpr std::int64_t kSyncSliceMaxMs = 120000;

struct SyncSliceKnobs {
  // The settings reply; an object.
  base::Json config = base::Json::object();
  // By a session's slice number.
  std::map<int, std::chrono::milliseconds> delays = {};
  std::map<int, int> failures = {};
};

// "N:VALUE" with N ≥ 1 and VALUE ≥ 0; none otherwise.
std::optional<std::pair<int, long>> parse_slice_knob(std::string_view text);

class SyncReplay {
 public:
  SyncReplay(std::shared_ptr<const ReplayScript> script, StretchOptions stretches, SyncSliceKnobs knobs);

  // The answer when `path` is one of the sync routes; none otherwise.
  std::optional<ProxyHttpReply> answer(std::string_view method, std::string_view path, std::string_view content_type,
                                       std::string_view body);

  // Slices answered with a transcript so far, over every session.
  std::size_t slices_answered() const { return answered_; }

 private:
  struct Session {
    explicit Session(StretchOptions options) : finder(options) {}
    SpeechStretches finder;
    std::size_t stretches_seen = 0;
    std::optional<std::size_t> playing = {};
    std::size_t released = 0;
    int slices = 0;
  };

  ProxyHttpReply answer_slice(std::string_view content_type, std::string_view body);
  std::vector<std::string> replay(Session& session, std::string_view pcm, bool closes) const;

  std::shared_ptr<const ReplayScript> script_;
  StretchOptions stretches_;
  SyncSliceKnobs knobs_;
  std::map<std::string, Session> sessions_;
  std::size_t answered_ = 0;
};

}  // namespace corvane::tools
