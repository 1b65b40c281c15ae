/*
 * Builds random command objects, dumps them to text and sometimes damages that text. frame() ties
 * it together: object() and value() call each other to fill nested fields, type and request_id are
 * then set or left to chance, and mutate() works on the dumped string. Every choice comes from one
 * generator through below(), so the order of draws is part of the result, and one draw more or
 * less shifts what follows for that seed.
 */
#pragma once
// Seeded command frames for fuzzing the engine's UI link: mostly real
// command types with fields of the wrong kind, extreme numbers and odd
// texts, some with no type or a type that is no text, some damaged at the
// byte level. Deterministic for a seed. Shared by the router's fuzz test
// and the engine's memory benchmark.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "base/json.h"

namespace corvane::test {

inline constexpr std::string_view kFuzzCommandTypes[] = {
    "devices.list",        "audio.sync_local_devices",   "audio.select_device", "audio.prime_capture",
    "session.start",       "session.stop",               "session.set_literal_transcript",
    "commands.configure",  "personal_dictionary.update", "context.caret",       "context.sync_tail",
    "document.post_edit",  "macro.post_edit",            "auth.token_update",   "engine.shutdown",
    "inject.ack",          "no.such.command",
};

inline constexpr std::string_view kFuzzCommandFields[] = {
    "request_id", "start_attempt_id", "dareduziv_uuid", "wav_signed_url", "meta_signed_url", "idle_timeout_s",
    "max_duration_s", "audio_source", "colon_command_mode", "literal_transcript", "stt_mode", "disable_krisp",
    "auth_token", "build_channel", "enabled", "text_before", "text_after", "after_commit_id", "field_key",
    "tail_text", "token", "first_words", "hold_ms", "starter_phrases", "phrases", "entries", "misspelled",
    "correct", "preferred_display", "category", "is_acronym", "devices", "device_name", "device_id",
    "windows_endpoint_id", "target_text", "macro_text", "cursor_offset", "placeholder_spans", "anchor_offset",
    "protected_spans", "start", "end", "commit_id",
};

class CommandFrameFuzzer {
 public:
  explicit CommandFrameFuzzer(std::uint32_t seed) : rng_(seed) {}

  // n must be at least 1, since n - 1 wraps to the largest size_t for 0. The standard does not fix
  // how the distribution maps its draws, so a seed repeats its frames only with the same standard
  // library.
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

  std::string text() {
    static constexpr std::string_view kPieces[] = {
        "", "a", "websocket", "standard", "insert", "Samar", "abbreviation", "0", "12", "-3", " 7 ", "2.5",
        "inf", "nan", "true", "\xc3\xa9", "\xe2\x80\x94", "\\", "\"", "{", "\n", "\t"};
    std::string out;
    // Joins up to three pieces, so near-numbers such as "-3" and "2.5" can merge into "-32.5"; no
    // draw at all gives an empty text.
    for (std::size_t n = below(4); n > 0; --n) out += kPieces[below(std::size(kPieces))];
    return out;
  }

  base::Json value(int depth) {
    // Lists and objects are cases 7 and up, reachable only while depth is above 0. Each level
    // passes on depth - 1, which ends the recursion: value(1) can hold a list, but its elements
    // are plain values.
    switch (below(depth > 0 ? 9 : 7)) {
      case 0: return nullptr;
      case 1: return chance(50);
      case 2: return static_cast<std::int64_t>(below(2001)) - 1000;
      case 3: {
        static constexpr std::int64_t kEdges[] = {INT64_MIN, INT64_MAX, 0, -1, 5000, 5001};
        return kEdges[below(std::size(kEdges))];
      }
      case 4: {
        static constexpr double kReals[] = {0.0, -0.5, 2.5, 1e300, -1e300, 59.9, 1e-9};
        return kReals[below(std::size(kReals))];
      }
      case 5: return std::uint64_t{18'446'744'073'709'551'615ull};
      case 6: return text();
      case 7: {
        base::Json list = base::Json::array();
        for (std::size_t n = below(4); n > 0; --n) list.push_back(value(depth - 1));
        return list;
      }
      default: return object(depth - 1);
    }
  }

  base::Json object(int depth) {
    base::Json map = base::Json::object();
    for (std::size_t n = below(5); n > 0; --n) {
      // A field drawn twice overwrites its earlier value, so the object may have fewer entries
      // than draws.
      map[std::string(kFuzzCommandFields[below(std::size(kFuzzCommandFields))])] = value(depth);
    }
    return map;
  }

  std::string frame() {
    base::Json command = object(3);
    if (chance(90)) {
      command["type"] = std::string(kFuzzCommandTypes[below(std::size(kFuzzCommandTypes))]);
    } else if (chance(50)) {
      // "type" is not among the random fields, so when both chances fail, about one frame in
      // twenty, the command has none.
      command["type"] = value(2);
    }
    if (chance(80)) command["request_id"] = chance(70) ? base::Json(text()) : value(2);
    std::string out = command.dump();
    if (chance(40)) mutate(out);
    return out;
  }

  // Byte-level damage: flips, cuts, repeats and stray syntax.
  void mutate(std::string& text) {
    static constexpr std::string_view kStray = "{}[]\",:\\0tn-.e \x00\xff";
    // The empty check also keeps below() from being called with 0 after an erase took the last
    // bytes.
    for (std::size_t n = 1 + below(3); n > 0 && !text.empty(); --n) {
      const std::size_t at = below(text.size());
      switch (below(4)) {
        case 0: text[at] = kStray[below(kStray.size() + 1) % kStray.size()]; break;
        case 1: text.erase(at, below(8) + 1); break;
        // Doubles a run of 1 to 16 bytes in place: "abcd" at 1 with length 2 becomes "abcbcd".
        // substr stops at the end of the text, so a late position repeats less.
        case 2: text.insert(at, text.substr(at, below(16) + 1)); break;
        default: text.insert(at, 1, kStray[below(kStray.size())]); break;
      }
    }
  }

 private:
  std::mt19937 rng_;
};

}  // namespace corvane::test
