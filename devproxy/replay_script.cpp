/*
 * Turns script text into stretches of timed words, and derives from a finished stretch the words
 * that a hearing of the whole of it would give. load_replay_script hands the file's bytes to
 * parse_replay_script, which goes line by line and adds each item to the last stretch opened. The
 * lines are views into the input and become strings only when stored. The first bad line throws,
 * so a caller gets a complete script or none. heard_whole_words builds on revised_words, and both
 * leave the stretch as it was.
 */
#include "devproxy/replay_script.h"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "base/utf.h"
#include "corvane/cutmarks/cut_mark_verdict.h"

namespace corvane::tools {

namespace {

// Returns a view into the caller's text, so it must not outlive it. '\r' counts as a blank, which
// lets files with CRLF line ends parse; a line of blanks only gives an empty view.
std::string_view trimmed(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

[[noreturn]] void fail(std::size_t line_number, const std::string& why) {
  throw ReplayScriptError("line " + std::to_string(line_number) + ": " + why);
}

// `"what" why`. Appended in place: g++ 12 at -O3 warns (falsely, -Wrestrict)
// on a chain of operator+ that starts from a quote literal.
[[noreturn]] void fail_quoted(std::size_t line_number, std::string_view what, std::string_view why) {
  std::string message;
  message.reserve(what.size() + why.size() + 3);
  message.append(1, '"').append(what).append("\" ").append(why);
  fail(line_number, message);
}

// True only when the number takes up the whole text: "12" reads, while "12x", "+12", an empty text
// and a value out of the type's range do not. `value` is only meaningful on true.
template <typename Number>
bool read_number(std::string_view text, Number& value) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// The fields after "cut": the outcome first, then key=value pairs and the
// "covered" flag.
ScriptCut parse_cut(std::string_view fields, std::size_t line_number) {
  std::vector<std::string_view> parts;
  // `fields` begins with a non-blank on every pass, since the caller trims it and so does the last
  // statement here. No part is therefore empty, even with several blanks between fields: "match
  // mark=. covered" gives three parts.
  while (!fields.empty()) {
    const auto blank = fields.find_first_of(" \t");
    parts.push_back(fields.substr(0, blank));
    fields = blank == std::string_view::npos ? std::string_view() : trimmed(fields.substr(blank));
  }
  if (parts.empty()) fail(line_number, "a cut needs its outcome");
  ScriptCut cut;
  cut.outcome = std::string(parts.front());
  if (!is_cut_mark_outcome(cut.outcome)) fail_quoted(line_number, cut.outcome, "is not a cut outcome");
  // A key given twice is not refused: the later value replaces the earlier one.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part == "covered") {
      cut.covered = true;
      continue;
    }
    const auto equals = part.find('=');
    if (equals == std::string_view::npos) fail_quoted(line_number, part, "is not a cut field");
    // Split at the first '=', so a value may hold another one. "covered=1" gets here with the key
    // "covered" and is refused, as that flag takes no value.
    const std::string_view key = part.substr(0, equals);
    const std::string value(part.substr(equals + 1));
    if (key == "mark") {
      if (!is_placeable_cut_mark(std::u32string_view(base::utf8_to_u32(value)))) {
        fail_quoted(line_number, value, "is not a placeable cut mark");
      }
      cut.mark = value;
    } else if (key == "how") {
      if (value != "exact" && value != "alias" && value != "fuzzy") {
        fail_quoted(line_number, value, "is not how a mark word matched");
      }
      cut.how = value;
    } else if (key == "score") {
      double score = 0.0;
      // from_chars also reads "inf" and "nan" as doubles, so the finite check is needed besides
      // the parse.
      if (!read_number(value, score) || !std::isfinite(score)) fail_quoted(line_number, value, "is not a score");
      cut.score = score;
    } else if (key == "offset_ms") {
      std::int64_t offset = 0;
      if (!read_number(value, offset)) fail_quoted(line_number, value, "is not a whole millisecond offset");
      cut.offset_ms = offset;
    } else if (key == "tail") {
      if (value != ";" && value != "," && value != ":") fail_quoted(line_number, value, "is not a connecting mark");
      cut.tail_mark = value;
    } else {
      fail_quoted(line_number, key, "is not a cut field");
    }
  }
  return cut;
}

}  // namespace

ReplayScript parse_replay_script(std::string_view text) {
  ReplayScript script;
  std::size_t line_number = 0;
  std::size_t at = 0;
  // `<=` gives a last line without a newline its pass, and a text ending in '\n' one more empty
  // line, which is skipped. For "stretch\n420 the" (15 characters) the lines end at 7 and 15; then
  // `at` is 16 and the loop stops.
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = trimmed(text.substr(at, end - at));
    at = end + 1;
    ++line_number;
    if (line.empty() || line.front() == '#') continue;
    if (line == "stretch") {
      // A stretch is checked for words when the next one opens, and the last one after the loop.
      // Every stretch of a returned script thus has at least one word; ReplaySession would
      // otherwise take an empty one as wholly heard at once.
      if (!script.stretches.empty() && script.stretches.back().words.empty()) {
        fail(line_number, "the stretch before has no words");
      }
      script.stretches.emplace_back();
      continue;
    }
    // The blank after "final" is part of the test, so "finally" is not taken for a final. A bare
    // "final" does match, to get its own error below.
    if (line == "final" || line.starts_with("final ") || line.starts_with("final\t")) {
      if (script.stretches.empty()) fail(line_number, "a final before the first \"stretch\" line");
      const std::string_view words = trimmed(line.substr(5));
      if (words.empty()) fail(line_number, "a final without words");
      std::optional<std::string>& final_text = script.stretches.back().final_text;
      if (final_text) fail(line_number, "a second final in the stretch");
      final_text = std::string(words);
      continue;
    }
    if (script.stretches.empty()) fail(line_number, "a word before the first \"stretch\" line");
    if (line == "cut" || line.starts_with("cut ") || line.starts_with("cut\t")) {
      if (script.stretches.back().cut) fail(line_number, "the stretch already has its cut");
      script.stretches.back().cut = parse_cut(trimmed(line.substr(3)), line_number);
      continue;
    }
    const auto blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos) fail(line_number, "expected \"<end ms> <word>\"");
    const std::string_view number = line.substr(0, blank);
    std::string_view word = trimmed(line.substr(blank));
    std::string_view early;
    // What follows the word may only be "early" and one more token. In "780 lisinopril early
    // lysine", `word` becomes "lisinopril" and `early` "lysine"; "780 lisinopril earlyish" fails
    // because the sixth character is not a blank.
    if (const auto space = word.find_first_of(" \t"); space != std::string_view::npos) {
      const std::string_view rest = trimmed(word.substr(space));
      word = word.substr(0, space);
      if (!rest.starts_with("early") || (rest.size() > 5 && rest[5] != ' ' && rest[5] != '\t')) {
        fail(line_number, "a word holds a blank");
      }
      early = trimmed(rest.substr(5));
      if (early.empty()) fail(line_number, "\"early\" without a word");
      if (early.find_first_of(" \t") != std::string_view::npos) fail(line_number, "an early word holds a blank");
    }
    std::int64_t end_ms = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), end_ms);
    if (ec != std::errc() || ptr != number.data() + number.size() || end_ms < 0) {
      fail_quoted(line_number, number, "is not a time in whole milliseconds");
    }
    std::vector<ScriptWord>& words = script.stretches.back().words;
    // Equal end times pass, and such words are released together. ReplaySession stops at the first
    // word not yet due, so a time going down would hold back words already due.
    if (!words.empty() && end_ms < words.back().end_ms) fail(line_number, "the end time goes down");
    words.push_back(ScriptWord{end_ms, std::string(word), std::string(early)});
  }
  if (script.stretches.empty()) throw ReplayScriptError("the script has no stretch");
  if (script.stretches.back().words.empty()) throw ReplayScriptError("the last stretch has no words");
  return script;
}

// Without a final the words come back unchanged, early forms included; words cut from a final have
// no early form.
std::vector<ScriptWord> revised_words(const ScriptStretch& stretch) {
  if (!stretch.final_text || stretch.words.empty()) return stretch.words;
  std::vector<ScriptWord> out;
  std::size_t at = 0;
  while (at < stretch.final_text->size()) {
    const std::size_t start = stretch.final_text->find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(stretch.final_text->find_first_of(" \t", start), stretch.final_text->size());
    // out.size() is the index of the word about to be added, held at the stretch's last one. With
    // words ending at 420 and 780, a final of four words is due at 420, 780, 780 and 780.
    const std::int64_t due = stretch.words[std::min(out.size(), stretch.words.size() - 1)].end_ms;
    out.push_back(ScriptWord{due, stretch.final_text->substr(start, end - start)});
    at = end;
  }
  return out;
}

std::vector<ScriptWord> heard_whole_words(const ScriptStretch& stretch) {
  // The spoken commands the formatter turns into these marks.
  struct SpokenMark {
    std::string_view mark;
    std::array<std::string_view, 2> words;
  };
  static constexpr std::array<SpokenMark, 5> kSpokenMarks = {{
      {".", {"full", "stop"}},
      {",", {"comma", ""}},
      {";", {"semicolon", ""}},
      {"?", {"question", "mark"}},
      {"!", {"exclamation", "mark"}},
  }};
  std::vector<ScriptWord> words = revised_words(stretch);
  // The empty check protects words.back() below: a final of blanks only, possible in a stretch not
  // built by the parser, gives no words.
  if (!stretch.cut || stretch.cut->outcome != OUTCOME_MATCH || words.empty()) return words;
  for (const SpokenMark& spoken : kSpokenMarks) {
    if (spoken.mark != stretch.cut->mark) continue;
    const std::int64_t due = words.back().end_ms;
    for (const std::string_view word : spoken.words) {
      // The second slot is empty for marks spoken as one word. After a last word due at 780, "."
      // adds "full" and "stop", both at 780, while "," adds only "comma".
      if (!word.empty()) words.push_back(ScriptWord{due, std::string(word)});
    }
  }
  return words;
}

ReplayScript load_replay_script(const std::string& path) {
  // Binary mode passes the bytes on unchanged; trimmed takes off any '\r'. An empty file opens
  // without error and is then refused by the parser for having no stretch.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ReplayScriptError("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return parse_replay_script(text.str());
}

}  // namespace corvane::tools
