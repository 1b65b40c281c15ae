#pragma once
// The transcript script the development recognition proxy replays: the
// passage as stretches of speech, each with its words and, for every word,
// the time into the stretch at which the word's audio ends.
//
// The text form, one item a line (blank lines and lines starting with '#'
// are skipped):
//
//   stretch
//   420 the
//   780 patient
//   stretch
//   ...
//
// A word line is the end time in whole milliseconds from the stretch's first
// audible sound, one blank, and the word (one token, no blanks). End times
// never go down within a stretch.
//
// Two annotations make a stretch exercise the end-of-turn revisions:
//
//   780 lisinopril early lysine
//   final Continue lisinopril 20 milligrams daily
//
// "early W" after a word: the first partials carry W in the word's place and
// a later partial replaces it, so W is released (typed) and then withdrawn
// by the turn's final. A "final" line (at most one a stretch, anywhere in
// it): the turn's final transcript, sent as the end-of-turn frame's text
// while its released words stay as they were.
//
// A stretch may end as a forced cut, with the shadow stream's verdict at
// it: at most one line per stretch
//
//   cut match mark=. how=exact score=0.97 offset_ms=-120 covered tail=,
//
// the outcome first, then any of the fields in any order: the mark (one
// closing mark or joiner), how the word matched ("exact", "alias",
// "fuzzy"), the score, the mark word's start against the cut in whole
// milliseconds, "covered" when the shadow heard the whole window, and the
// latest partial's connecting mark (";", "," or ":").
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tools {

struct ScriptWord {
  std::int64_t end_ms = 0;
  std::string text;
  // What the first partials carry in this word's place; empty: the word.
  std::string early = {};
  bool operator==(const ScriptWord&) const = default;
};

struct ScriptCut {
  std::string outcome;
  std::string mark;
  std::string how;
  std::optional<double> score;
  std::optional<std::int64_t> offset_ms;
  bool covered = false;
  std::string tail_mark;
  bool operator==(const ScriptCut&) const = default;
};

struct ScriptStretch {
  std::vector<ScriptWord> words;
  // The turn's final transcript; none: the words as replaced.
  std::optional<std::string> final_text = std::nullopt;
  std::optional<ScriptCut> cut = std::nullopt;
  bool operator==(const ScriptStretch&) const = default;
};

struct ReplayScript {
  std::vector<ScriptStretch> stretches;
};

// A script that cannot be read; the message names the line.
class ReplayScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

ReplayScript parse_replay_script(std::string_view text);

// The stretch as a recogniser that hears it whole writes it (the sync
// slices): its final's words, the nth due when the stretch's nth word is
// (the words beyond the stretch's with its last); without a final, the
// words themselves.
std::vector<ScriptWord> revised_words(const ScriptStretch& stretch);
// The stretch as the sync slices hear it: revised_words and, when the
// stretch ends as a cut at which the shadow matched a mark, the mark as the
// passage speaks it ("full stop", "comma", ...), due with the last word. A
// whole-stretch decode has no forced cut, so it hears what only the shadow
// heard there and the typed text ends on the same mark. A mark without a
// spoken command adds nothing.
std::vector<ScriptWord> heard_whole_words(const ScriptStretch& stretch);
// Reads and parses the file; a file that cannot be read throws too.
ReplayScript load_replay_script(const std::string& path);

}  // namespace corvane::tools
