#pragma once
// One recognition socket of the development proxy, without the socket: the
// whole-turn provider's wire protocol answered from a transcript script.
//
// The configuration frame comes first and is answered with the connected
// status and session_created. Each stretch of speech found in the received
// audio (SpeechStretches) plays the script's next stretch: a word is
// released once the stretch has run past the word's end time, as a partial
// text_delta restating the turn ("text" and the append-only "final_text"),
// and the stretch's end releases the rest and ends the turn. Nothing is ever
// sent ahead of the audio that carries it. A "hard_pause" report ends the
// open turn early (the stretch's later words then start the next turn); the
// stop force ends it with what was heard, then session_summary and
// stream_done close the stream. The proxy recognises nothing: a stretch
// with other words in it plays the script all the same.
//
// A script word with an early form is released in that form (final_text
// keeps it, so the engine types it) and the next partial's text replaces
// it with the word. A stretch's final transcript, when the script gives
// one, is the text of the end-of-turn frame that closes the stretch's turn,
// also when the stop comes after the stretch's last word; a turn cut short
// by a hard pause or by a stop inside its stretch ends with what was heard.
//
// With warm segments offered, one socket serves press after press: a stop
// ends the press with segment_done instead of the stream, and the next
// press's segment_start plays the script from its start again.
//
// With a pre-inject plan that offers the socket, "pre_inject" is in
// session_created's accepts and each pre_inject_request is answered at once
// by a pre_inject_result carrying the HTTP answer's body: a "busy" fault
// answers the error "busy", a 503, 500 or non-JSON fault another error, a
// "hang" nothing; a delay is not kept on the socket.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "devproxy/pre_inject_standin.h"
#include "devproxy/replay_script.h"
#include "devproxy/speech_stretches.h"

namespace corvane::tools {

inline constexpr std::string_view kReplayProvider = "assembly";
// The second provider, on the shared path "…/ws/stt": its text_delta
// frames carry only the words new since the last one, and nothing ends a
// turn (a stretch's end or a hard pause only sends what is due).
inline constexpr std::string_view kAppendingProvider = "mistral";
inline constexpr std::string_view kReplayPausePolicy = "hard_pause";

struct ReplayOutput {
  std::vector<base::Json> frames;  // to send, in order
  std::vector<std::string> log;    // what happened, for the proxy's log
  bool finished = false;           // the stream is over: close the socket
};

class ReplaySession {
 public:
  ReplaySession(std::shared_ptr<const ReplayScript> script, StretchOptions options = {},
                std::shared_ptr<PreInjectPlan> pre_inject = {}, MisspellingTable misspellings = {});

  ReplayOutput on_open();
  ReplayOutput on_text(std::string_view text);
  ReplayOutput on_audio(std::span<const std::uint8_t> bytes);

  // The configuration frame is refused with the provider shed and
  // `sticky_s`, and the stream ends.
  void shed_on_config(double sticky_s) { shed_sticky_s_ = sticky_s; }
  // Offers warm segments: session_created says so, the stop ends only the
  // press (its trailing words, then segment_done, the socket kept), and a
  // segment_start replays the script from its start on the same socket.
  void offer_warm_segments() { warm_ = true; }
  // session_created asks the engine for the turns' lifecycle rows
  // (telemetry.turn_lifecycle), as a backend arm that wants them does.
  void ask_turn_lifecycle() { turn_lifecycle_ = true; }
  // Presses this socket has served (0 before the configuration).
  std::size_t segments() const { return segments_; }
  // Answers in the second provider's wire form.
  void speak_appending() { appending_ = true; }
  std::string_view provider() const { return appending_ ? kAppendingProvider : kReplayProvider; }

  bool finished() const { return finished_; }
  std::int64_t audio_ms() const { return stretches_.received_ms(); }
  std::int64_t turns_ended() const { return turn_order_; }

 private:
  void on_config(const base::Json& config, ReplayOutput& out);
  void on_control(const base::Json& frame, ReplayOutput& out);
  void on_pre_inject(const base::Json& frame, ReplayOutput& out);
  void handle(const StretchEvent& event, ReplayOutput& out);
  void release_until(std::int64_t elapsed_ms);
  void settle_early_words();
  void send_partial(ReplayOutput& out);
  // `cut`: the stretch ended as a forced cut with this verdict.
  void end_turn(ReplayOutput& out, std::string_view why, const ScriptCut* cut = nullptr);
  void stop(ReplayOutput& out);
  void start_segment(ReplayOutput& out);
  void fail(ReplayOutput& out, std::string code, std::string reason, std::string message);
  base::Json text_delta(bool end_of_turn) const;

  std::shared_ptr<const ReplayScript> script_;
  SpeechStretches stretches_;
  std::shared_ptr<PreInjectPlan> pre_inject_;
  MisspellingTable misspellings_;
  std::optional<double> shed_sticky_s_;
  bool appending_ = false;
  bool warm_ = false;
  bool turn_lifecycle_ = false;
  bool segment_idle_ = false;
  std::size_t segments_ = 0;
  StretchOptions stretch_options_;
  // Words of the open turn already sent in the appending form.
  std::size_t appended_ = 0;
  bool configured_ = false;
  bool finished_ = false;
  std::size_t stretches_seen_ = 0;
  // The script stretch the open stretch plays; none beyond the script.
  std::optional<std::size_t> playing_;
  std::size_t released_ = 0;
  // The open turn's released words (final_text) and its transcript as the
  // latest partial has it (text), which differ only where an early form is
  // replaced.
  std::vector<std::string> turn_words_;
  std::vector<std::string> text_words_;
  // Words of text_words_ the next partial replaces, with their replacements.
  std::vector<std::pair<std::size_t, std::string>> replacing_;
  // The final transcript of the stretch the open turn holds whole.
  std::optional<std::string> turn_final_;
  bool unsent_ = false;
  std::int64_t turn_order_ = 0;
};

}  // namespace corvane::tools
