/*
 * Plays a script as a recognition provider would, answering each text frame or chunk of audio with
 * a ReplayOutput of frames to send and lines to log. The configuration must come first; after it,
 * audio goes through the stretch detector, whose events release the script's words into the
 * current turn. A turn ends with its stretch, on a reported pause or on a stop, and end_turn
 * clears its state for the next one. The released words are kept twice: turn_words_ as they were
 * first sent, text_words_ with early forms replaced. Once finished_ is set, further input gets an
 * empty output.
 */
#include "devproxy/replay_session.h"

#include <cstdio>
#include <utility>

#include "devproxy/provider_routes.h"

namespace corvane::tools {

namespace {

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// Two decimals for the log: 780 gives "0.78 s".
std::string seconds(std::int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(ms) / 1000.0);
  return text;
}

base::Json typed(std::string_view type) {
  base::Json frame = base::Json::object();
  frame["type"] = type;
  return frame;
}

// The forced cut's position and the shadow's verdict on an end-of-turn
// frame.
void add_cut_fields(base::Json& frame, const ScriptCut& cut, std::int64_t cut_ms) {
  // The position is the audio received so far, not a time from the script. Fields the script left
  // out go as null, so a score or offset of 0 stays distinct from none; only the tail mark is left
  // out of the frame when empty.
  frame["force_audio_ms"] = cut_ms;
  frame["cut_mark_outcome"] = cut.outcome;
  frame["cut_mark"] = cut.mark.empty() ? base::Json() : base::Json(cut.mark);
  frame["cut_mark_how"] = cut.how.empty() ? base::Json() : base::Json(cut.how);
  frame["cut_mark_score"] = cut.score ? base::Json(*cut.score) : base::Json();
  frame["cut_mark_offset_ms"] = cut.offset_ms ? base::Json(*cut.offset_ms) : base::Json();
  frame["shadow_covered"] = cut.covered;
  if (!cut.tail_mark.empty()) frame["force_partial_tail_mark"] = cut.tail_mark;
}

}  // namespace

// The options are used for the first detector and kept as well, since start_segment builds a new
// detector from them for each further press.
ReplaySession::ReplaySession(std::shared_ptr<const ReplayScript> script, StretchOptions options,
                             std::shared_ptr<PreInjectPlan> pre_inject, MisspellingTable misspellings)
    : script_(std::move(script)),
      stretches_(options),
      pre_inject_(std::move(pre_inject)),
      misspellings_(std::move(misspellings)),
      stretch_options_(options) {}

ReplayOutput ReplaySession::on_open() {
  ReplayOutput out;
  base::Json status = typed("status");
  status["state"] = "connecting";
  status["provider"] = provider();
  out.frames.push_back(std::move(status));
  return out;
}

ReplayOutput ReplaySession::on_text(std::string_view text) {
  ReplayOutput out;
  if (finished_) return out;
  base::JsonParseError error;
  // A parse failure shows as a discarded value, so malformed text and valid JSON that is not an
  // object end the session with the same error.
  const base::Json frame = base::parse_outside_json(text, error);
  if (frame.is_discarded() || !frame.is_object()) {
    fail(out, "stt_bad_frame", "bad_frame", "a text frame was not a JSON object");
  } else if (!configured_) {
    on_config(frame, out);
  } else {
    on_control(frame, out);
  }
  // fail, stop and a shed configuration set only finished_; the output learns of it here, after
  // whichever branch ran.
  out.finished = finished_;
  return out;
}

ReplayOutput ReplaySession::on_audio(std::span<const std::uint8_t> bytes) {
  ReplayOutput out;
  if (finished_) return out;
  if (!configured_) {
    fail(out, "stt_bad_frame", "audio_before_config", "audio arrived before the configuration frame");
    // This path returns without the copy that on_text makes at its end, so the flag is set by
    // hand. Nothing further down in on_audio ends the session.
    out.finished = true;
    return out;
  }
  // Between a warm stop and the next segment_start no press is open.
  if (segment_idle_) return out;
  // One partial is sent after all the chunk's events, so words released by several of them share a
  // frame.
  for (const StretchEvent& event : stretches_.feed(bytes)) handle(event, out);
  send_partial(out);
  return out;
}

void ReplaySession::on_config(const base::Json& config, ReplayOutput& out) {
  // The configuration is told from control frames by having no "type". A control frame sent first
  // therefore ends the session instead of being skipped.
  if (config.contains("type")) {
    fail(out, "stt_bad_config", "bad_config", "the first frame must be the configuration frame");
    return;
  }
  const auto rate = config.find("sample_rate");
  // A missing rate is accepted. One written as 16000.0 is refused, as it is not an integer; that
  // test also has to come before get.
  if (rate != config.end() && (!rate->is_number_integer() || rate->get<std::int64_t>() != kReplaySampleRate)) {
    fail(out, "stt_bad_config", "bad_sample_rate", "only 16000 Hz audio is replayed");
    return;
  }
  // Shedding comes after the checks, so a bad configuration still gets its own error. The session
  // ends without fail, with the shed frame as its answer, and configured_ stays false.
  if (shed_sticky_s_) {
    out.frames.push_back(provider_shed_frame(provider(), *shed_sticky_s_));
    out.log.push_back("shed the configuration (sticky_s " + std::to_string(*shed_sticky_s_) + ")");
    finished_ = true;
    return;
  }
  configured_ = true;
  // The configuration itself opens the first press, so start_segment counts from the second on.
  segments_ = 1;
  const std::string model = config.value("model", std::string());
  const std::string failover_from = config.value("failover_from", std::string());
  out.log.push_back("configuration: model=" + (model.empty() ? std::string("-") : model) +
                    " session=" + config.value("session_id", std::string("-")) +
                    (failover_from.empty() ? std::string() : " failover_from=" + failover_from));
  base::Json status = typed("status");
  status["state"] = "connected";
  status["provider"] = provider();
  out.frames.push_back(std::move(status));
  base::Json created = typed("session_created");
  // The policy named here is the `state` on_control takes as a hard pause. An appending session
  // does not announce it.
  if (!appending_) created["force_endpoint_policy"] = kReplayPausePolicy;
  created["warm_segments"] = warm_;
  created["accepts"] = base::Json::array({"speech_started"});
  if (pre_inject_ && pre_inject_->over_socket()) created["accepts"].push_back("pre_inject");
  created["commit_mode"] = "partial";
  if (turn_lifecycle_) created["telemetry"] = base::Json{{"turn_lifecycle", true}};
  if (!model.empty()) created["speech_model"] = model;
  if (const auto medical = config.find("use_medical_mode"); medical != config.end() && medical->is_boolean()) {
    created["medical_mode"] = *medical;
  }
  out.frames.push_back(std::move(created));
}

void ReplaySession::on_control(const base::Json& frame, ReplayOutput& out) {
  const std::string type = frame.value("type", std::string());
  // With no plan for the socket the request falls through to the "vad_pause" test and is dropped
  // without an answer, as is any other type not handled here.
  if (type == "pre_inject_request" && pre_inject_ && pre_inject_->over_socket()) {
    on_pre_inject(frame, out);
    return;
  }
  if (type == "segment_start") {
    start_segment(out);
    return;
  }
  if (type != "vad_pause") return;
  const std::string state = frame.value("state", std::string());
  if (state == "stop") {
    stop(out);
  } else if (state == kReplayPausePolicy) {
    // A pause heard before the turn's first word ends nothing: the words to
    // come still make the whole stretch, and its final stays theirs.
    if (turn_words_.empty()) return;
    // A pause reported once the stretch's last word was heard ends the turn
    // as the stretch's own end would, with its final and its cut: a busy
    // engine's report can overtake the quiet audio the stretch's end is
    // found in, and a provider has heard every word by then.
    if (playing_ && released_ == script_->stretches[*playing_].words.size()) {
      const std::optional<ScriptCut>& scripted = script_->stretches[*playing_].cut;
      const ScriptCut* cut = scripted ? &*scripted : nullptr;
      settle_early_words();
      // With playing_ cleared, the stretch's own close finds no words to release and no cut, and
      // end_turn returns on the empty turn. The same stretch thus does not end a turn twice.
      playing_.reset();
      end_turn(out, cut ? "forced cut" : "hard pause after the stretch's last word", cut);
      return;
    }
    // The turn no longer holds its stretch whole.
    turn_final_.reset();
    send_partial(out);
    end_turn(out, "hard pause reported");
  }
}

void ReplaySession::on_pre_inject(const base::Json& frame, ReplayOutput& out) {
  // The plan is asked before the payload is looked at, so a request with a bad payload asks it
  // too, and a busy fault wins over "bad_payload".
  const PreInjectFault fault = pre_inject_->next("socket");
  base::Json answer = typed("pre_inject_result");
  // The id goes back as it came, for the client to match the answer to its request; null when it
  // sent none.
  answer["id"] = frame.contains("id") ? frame["id"] : base::Json();
  const auto payload = frame.find("payload");
  if (fault.kind == PreInjectFaultKind::kHang) {
    out.log.push_back("pre_inject_request hangs");
    return;
  }
  if (fault.kind == PreInjectFaultKind::kBusy) {
    answer["error"] = "busy";
  } else if (payload == frame.end() || !payload->is_object()) {
    answer["error"] = "bad_payload";
  } else {
    const ProxyHttpReply reply = pre_inject_http_reply(fault, *payload, misspellings_);
    base::JsonParseError error;
    const base::Json body = base::parse_outside_json(reply.body, error);
    // The answer comes from the same builder as an HTTP reply, and its status becomes the error:
    // 503 gives "upstream_503". A 200 whose body is not an object gives "upstream_200".
    if (reply.status != 200 || !body.is_object()) {
      answer["error"] = "upstream_" + std::to_string(reply.status);
    } else {
      answer["result"] = body;
    }
  }
  out.log.push_back("pre_inject_request answered " +
                    (answer.contains("error") ? "error " + answer["error"].get<std::string>()
                                              : answer["result"].value("status", std::string("?"))));
  out.frames.push_back(std::move(answer));
}

void ReplaySession::handle(const StretchEvent& event, ReplayOutput& out) {
  switch (event.kind) {
    case StretchEvent::Kind::opened: {
      send_partial(out);
      // Stretches beyond the script are counted too, which keeps the log's numbers in step with
      // the audio. `index` counts from 0 and the log from 1.
      const std::size_t index = stretches_seen_++;
      released_ = 0;
      char quiet[48];
      std::snprintf(quiet, sizeof quiet, " (quiet before it up to %.1f dBFS)", event.peak_dbfs);
      if (index < script_->stretches.size()) {
        playing_ = index;
        // Only a turn that holds the whole stretch ends with its final.
        turn_final_ = turn_words_.empty() ? script_->stretches[index].final_text : std::nullopt;
        out.log.push_back("stretch " + std::to_string(index + 1) + " opened at " + seconds(event.at_ms) + quiet);
      } else {
        // With nothing playing, release_until does nothing and this stretch adds no words to a
        // turn.
        playing_.reset();
        out.log.push_back("stretch " + std::to_string(index + 1) + " opened at " + seconds(event.at_ms) + quiet +
                          ": beyond the script, nothing to replay");
      }
      break;
    }
    case StretchEvent::Kind::heard:
      // at_ms is compared with the words' end times, so for this event it counts from the start of
      // the stretch.
      release_until(event.at_ms);
      break;
    case StretchEvent::Kind::closed: {
      const ScriptCut* cut = nullptr;
      if (playing_) {
        // Releases whatever is left, so a stretch spoken faster than the script's times still
        // gives all its words. They need no partial of their own, as the end of the turn carries
        // them.
        release_until(INT64_MAX);
        const std::optional<ScriptCut>& scripted = script_->stretches[*playing_].cut;
        // The pointer goes into the script, which the session holds, so it stays valid after
        // playing_ is cleared below.
        if (scripted) cut = &*scripted;
      }
      settle_early_words();
      char peak[32];
      std::snprintf(peak, sizeof peak, "%.1f dBFS", event.peak_dbfs);
      out.log.push_back("stretch " + std::to_string(stretches_seen_) + " closed at " + seconds(event.at_ms) +
                        " (peak " + peak + ")");
      playing_.reset();
      end_turn(out, cut ? "forced cut" : "end of stretch", cut);
      break;
    }
  }
}

// Releases the words due by `elapsed_ms`, its own millisecond included. With words ending at 420
// and 780, 500 releases the first and 780 the second.
void ReplaySession::release_until(std::int64_t elapsed_ms) {
  if (!playing_) return;
  const std::vector<ScriptWord>& words = script_->stretches[*playing_].words;
  // A partial with new words shows the early forms released before as the
  // words they were.
  if (released_ < words.size() && words[released_].end_ms <= elapsed_ms) settle_early_words();
  while (released_ < words.size() && words[released_].end_ms <= elapsed_ms) {
    const ScriptWord& word = words[released_];
    const std::string& form = word.early.empty() ? word.text : word.early;
    turn_words_.push_back(form);
    text_words_.push_back(form);
    // The index is the word's place in text_words_, noted so that settle_early_words can replace
    // it there. For "lisinopril early lysine" both lists get "lysine" now, and only text_words_
    // changes later.
    if (!word.early.empty()) replacing_.emplace_back(text_words_.size() - 1, word.text);
    ++released_;
    unsent_ = true;
  }
}

// Puts the scripted words in place of the early forms shown so far. turn_words_ is left alone, so
// a frame's `final_text` keeps what was released while its `text` is corrected.
void ReplaySession::settle_early_words() {
  for (auto& [index, word] : replacing_) {
    if (index < text_words_.size()) text_words_[index] = std::move(word);
    unsent_ = true;
  }
  replacing_.clear();
}

base::Json ReplaySession::text_delta(bool end_of_turn) const {
  base::Json frame = typed("text_delta");
  frame["turn_order"] = turn_order_;
  // The scripted final appears only on the end-of-turn frame; partials, and turns without a final,
  // carry text_words_. turn_audio_ms is the detector's running total, not the length of this turn.
  frame["text"] = end_of_turn && turn_final_ ? *turn_final_ : joined(text_words_);
  frame["final_text"] = joined(turn_words_);
  frame["end_of_turn"] = end_of_turn;
  frame["turn_is_formatted"] = false;
  frame["turn_audio_ms"] = stretches_.received_ms();
  if (end_of_turn) frame["end_of_turn_confidence"] = 1.0;
  return frame;
}

void ReplaySession::send_partial(ReplayOutput& out) {
  if (!unsent_) return;
  unsent_ = false;
  // An appending session sends just the words added since its last frame, each with a blank before
  // it: " the", then " patient". They come from turn_words_, so an early form once sent is not
  // corrected.
  if (appending_) {
    base::Json frame = typed("text_delta");
    std::string text;
    for (; appended_ < turn_words_.size(); ++appended_) text += " " + turn_words_[appended_];
    frame["text"] = text;
    out.frames.push_back(std::move(frame));
    return;
  }
  out.frames.push_back(text_delta(false));
}

// Does nothing for a turn without words: no frame goes out and turn_order_ does not move. Callers
// settle early words first when the stretch was heard whole, since the frame is built from
// text_words_.
void ReplaySession::end_turn(ReplayOutput& out, std::string_view why, const ScriptCut* cut) {
  if (turn_words_.empty()) return;
  if (appending_) {
    send_partial(out);
    // turn_words_ is emptied below; a count left over from this turn would make send_partial skip
    // the first words of the next.
    appended_ = 0;
  } else {
    base::Json frame = text_delta(true);
    if (cut != nullptr) add_cut_fields(frame, *cut, stretches_.received_ms());
    out.frames.push_back(std::move(frame));
  }
  out.log.push_back("turn " + std::to_string(turn_order_) + " ended (" + std::string(why) + "): \"" +
                    joined(turn_words_) + "\"" +
                    (turn_final_ && !appending_ ? " (final \"" + *turn_final_ + "\")" : std::string()));
  turn_words_.clear();
  text_words_.clear();
  replacing_.clear();
  turn_final_.reset();
  // The end-of-turn frame already carries any words still waiting for a partial.
  unsent_ = false;
  ++turn_order_;
}

// Ends the open press. Both kinds of session end the turn alike; a warm one then waits for
// segment_start, while the other sends its summary and finishes.
void ReplaySession::stop(ReplayOutput& out) {
  // A stop after the stretch's last word ends the turn as the stretch's own
  // end would, with its final; a stop inside the stretch ends it with what
  // was heard.
  bool heard_whole = false;
  const ScriptCut* cut = nullptr;
  if (playing_) {
    const std::size_t total = script_->stretches[*playing_].words.size();
    heard_whole = released_ == total;
    // Its cut too: a busy engine's stop can overtake the quiet the
    // stretch's end is found in, and the text must not depend on which
    // came first.
    const std::optional<ScriptCut>& scripted = script_->stretches[*playing_].cut;
    if (heard_whole && scripted) cut = &*scripted;
    if (!heard_whole) {
      out.log.push_back("stop cut stretch " + std::to_string(*playing_ + 1) + " after " + std::to_string(released_) +
                        " of " + std::to_string(total) + " words");
    }
    playing_.reset();
  }
  stretches_.close();
  if (!heard_whole) turn_final_.reset();
  // Sent before the early words are settled, so a word released but not yet sent still shows its
  // early form once before the final frame corrects it.
  send_partial(out);
  if (heard_whole) settle_early_words();
  end_turn(out, cut ? "stop at a forced cut" : "stop", cut);
  if (warm_) {
    // From here on_audio drops what it gets, and finished_ stays false so that the socket can
    // serve another press.
    segment_idle_ = true;
    out.frames.push_back(typed("segment_done"));
    out.log.push_back("segment " + std::to_string(segments_) + " done; socket kept");
    return;
  }
  base::Json summary = typed("session_summary");
  summary["outcome"] = "ok";
  summary["upstream_connects"] = 1;
  summary["relay_errors_total"] = 0;
  summary["provider_errors"] = 0;
  // Taken from the audio received, not from a clock: 12500 ms gives 12.5, however fast the audio
  // was sent.
  summary["uptime_s"] = static_cast<double>(stretches_.received_ms()) / 1000.0;
  summary["terminal_reason"] = "client_stop";
  out.frames.push_back(std::move(summary));
  out.frames.push_back(typed("stream_done"));
  out.log.push_back("stop: " + std::to_string(turn_order_) + " turn(s) after " + seconds(stretches_.received_ms()) +
                    " of audio; stream done");
  finished_ = true;
}

// Sets the position back to the script's first stretch, with a new detector for the new audio.
// turn_order_ is not reset, so turn numbers run on from press to press. A segment_start during an
// open press, or in a session that is not warm, is logged and changes nothing.
void ReplaySession::start_segment(ReplayOutput& out) {
  if (!warm_ || !segment_idle_) {
    out.log.push_back("segment_start ignored: no warm press has ended");
    return;
  }
  segment_idle_ = false;
  ++segments_;
  stretches_ = SpeechStretches(stretch_options_);
  stretches_seen_ = 0;
  playing_.reset();
  released_ = 0;
  appended_ = 0;
  out.log.push_back("segment " + std::to_string(segments_) + " started");
}

// Adds the error frame and ends the session; the caller passes finished_ on to the output.
// `message` is copied into the frame, not moved like the other two, because the log line still
// needs it.
void ReplaySession::fail(ReplayOutput& out, std::string code, std::string reason, std::string message) {
  base::Json error = typed("error");
  error["code"] = std::move(code);
  error["reason"] = std::move(reason);
  error["message"] = message;
  error["retryable"] = false;
  out.frames.push_back(std::move(error));
  out.log.push_back("error: " + message);
  finished_ = true;
}

}  // namespace corvane::tools
