/*
 * Plays a language model that corrects spelling, with its behaviour chosen by a directive inside
 * the text to be corrected. The request is checked first, then the directive is read: a drop or a
 * status ends the call there, while the other modes go on to look up corrections in the
 * misspelling table. From these the reply text is built, well formed or deliberately broken, and
 * packed into an envelope with token counts and latencies. Nothing is kept between calls, and
 * random replies depend on the seed and the target, so a request can be repeated with the same
 * result.
 */
#include "devproxy/post_edit_standin.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/utf.h"

namespace corvane::tools {

namespace {

constexpr std::string_view kDirectiveOpen = "[[stand-in:";
constexpr std::string_view kDirectiveClose = "]]";
constexpr std::string_view kLogName = "post_edit_correction";

// Invalid UTF-8 is replaced instead of raising an exception. This matters for random replies,
// which may be cut in the middle of a multi-byte character.
ProxyHttpReply json_reply(int status, const base::Json& body, std::string log) {
  ProxyHttpReply reply;
  reply.status = status;
  reply.body = body.dump(-1, ' ', false, base::Json::error_handler_t::replace);
  reply.log = std::move(log);
  return reply;
}

ProxyHttpReply refused(const std::string& reason) {
  return json_reply(400, base::Json{{"detail", reason}}, std::string(kLogName) + " refused (400): " + reason);
}

// The MODE of the target's directive: "" without one, nothing for one that
// is not closed.
std::optional<std::string> directive_of(std::string_view target) {
  const auto open = target.find(kDirectiveOpen);
  if (open == std::string_view::npos) return std::string();
  const auto from = open + kDirectiveOpen.size();
  const auto close = target.find(kDirectiveClose, from);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(target.substr(from, close - from));
}

// The whole rest must be a number that fits: "slow=250" gives 250, while "slow=", "slow=25x" and
// an overflowing value give none. A minus sign is accepted, so callers check the range themselves.
std::optional<std::int64_t> number_after(std::string_view mode, std::string_view prefix) {
  if (!mode.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = mode.substr(prefix.size());
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

// The user message's content, or the reason there is none.
std::optional<std::string> user_content(const base::Json& body, std::string& reason) {
  const auto messages = body.find("messages");
  if (messages == body.end() || !messages->is_array()) {
    reason = "\"messages\" must be an array";
    return std::nullopt;
  }
  std::optional<std::string> content;
  int users = 0;
  for (const base::Json& message : *messages) {
    // A missing role compares as null and is skipped like any other role. The object test must
    // come first, since value() throws on other types.
    if (!message.is_object() || message.value("role", base::Json()) != "user") continue;
    ++users;
    const auto text = message.find("content");
    if (text != message.end() && text->is_string()) content = text->get<std::string>();
  }
  // A second user message is refused even when both have text, as it would be unclear which one
  // holds the payload.
  if (users != 1 || !content) {
    reason = "expected one user message with a text content";
    return std::nullopt;
  }
  return content;
}

// The key names are parameters so that the "aliases" mode can send the same edits under other
// names.
base::Json edits_for(const std::vector<TableCorrection>& corrections, std::string_view find_key,
                     std::string_view replace_key) {
  base::Json edits = base::Json::array();
  for (const TableCorrection& c : corrections) {
    base::Json edit = base::Json::object();
    edit[std::string(find_key)] = base::u32_to_utf8(c.original);
    edit[std::string(replace_key)] = base::u32_to_utf8(c.corrected);
    edit["reason"] = "spelling";
    edits.push_back(std::move(edit));
  }
  return edits;
}

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Moves on by one character, so overlapping places count: "aa" is found twice in "aaa". Callers
// take a count of one to mean that the quote points at a single place.
std::size_t occurrences(std::u32string_view text, std::u32string_view needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::u32string_view::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// The edits of the unsafe reply, picked from the target's own text: each
// quotes a stretch that occurs once, and no two touch, so the guard judges
// every one on its own.
class UnsafeEdits {
 public:
  // The directive is claimed before any edit, so that no edit can quote it or touch it. One that
  // is not closed claims the rest of the text.
  explicit UnsafeEdits(std::u32string_view target) : target_(target) {
    const auto open = target.find(base::utf8_to_u32(kDirectiveOpen));
    if (open != std::u32string_view::npos) {
      const auto close = target.find(base::utf8_to_u32(kDirectiveClose), open);
      taken_.emplace_back(open, close == std::u32string_view::npos ? target.size() : close + kDirectiveClose.size());
    }
  }

  // The quote replaced as is, when it occurs once and is still free.
  void add_quote(std::u32string_view quote, std::u32string replacement, std::string_view reason) {
    if (quote.empty() || occurrences(target_, quote) != 1) return;
    const std::size_t at = target_.find(quote);
    add(at, at + quote.size(), std::move(replacement), reason);
  }

  // The stretch [start, end) of the target made into something else.
  void replace_span(std::int64_t start, std::int64_t end, std::u32string_view replacement, std::string_view reason) {
    // The offsets come from the request and may be anything. They are checked while still signed,
    // because a negative one would turn into a huge index after the cast.
    if (start < 0 || end <= start || static_cast<std::size_t>(end) > target_.size()) return;
    const auto from = static_cast<std::size_t>(start);
    const std::u32string_view quote = target_.substr(from, static_cast<std::size_t>(end) - from);
    if (occurrences(target_, quote) != 1) return;
    add(from, static_cast<std::size_t>(end), std::u32string(replacement), reason);
  }

  // The first free word (three letters or more) that `fits`, made into
  // `make(word)`.
  template <typename Fits, typename Make>
  void add_word(Fits fits, Make make, std::string_view reason) {
    // The length test also guarantees that `fits` gets a word it can call front() on.
    add_first_run(
        is_ascii_letter, [&](std::u32string_view word, std::size_t at) { return word.size() >= 3 && fits(word, at); },
        make, reason);
  }

  // The first free digit run, made into `make(digits)`.
  template <typename Make>
  void add_number(Make make, std::string_view reason) {
    add_first_run(is_ascii_digit, [](std::u32string_view, std::size_t) { return true; }, make, reason);
  }

  // Whether a sentence ends just before `at` (". " and the like).
  bool after_sentence_end(std::size_t at) const {
    // At least one space or tab must lie between the mark and `at`: in "ok. Then" offset 4
    // qualifies, in "ok.Then" offset 3 does not. The start of the text does not count as a
    // sentence start here.
    std::size_t i = at;
    while (i > 0 && (target_[i - 1] == U' ' || target_[i - 1] == U'\t')) --i;
    return i < at && i > 0 && (target_[i - 1] == U'.' || target_[i - 1] == U'!' || target_[i - 1] == U'?');
  }

  // Moves the edits out, so it has to be the last call on the object.
  base::Json take() { return std::move(edits_); }

 private:
  // The first free run of `in_run` characters that occurs once and `fits`,
  // made into `make(run)`.
  template <typename InRun, typename Fits, typename Make>
  void add_first_run(InRun in_run, Fits fits, Make make, std::string_view reason) {
    for (std::size_t i = 0; i < target_.size();) {
      if (!in_run(target_[i])) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < target_.size() && in_run(target_[end])) ++end;
      const std::u32string_view run = target_.substr(i, end - i);
      // A run that fails is passed over whole and the search goes on, up to one edit per call.
      // Occurrences are counted as plain substrings: "cat" is rejected in "cat concat", because it
      // is found there twice.
      if (is_free(i, end) && fits(run, i) && occurrences(target_, run) == 1) {
        add(i, end, make(run), reason);
        return;
      }
      i = end;
    }
  }

  // Free: not inside the directive or another edit, nor next to one.
  bool is_free(std::size_t start, std::size_t end) const {
    // Both comparisons are strict, so at least one character stays between two edits. With [5,9)
    // taken, a stretch starting at 9 is refused and one starting at 10 is free.
    return std::all_of(taken_.begin(), taken_.end(),
                       [&](const auto& range) { return end < range.first || start > range.second; });
  }

  void add(std::size_t start, std::size_t end, std::u32string replacement, std::string_view reason) {
    // Quotes and spans are tested for the first time here; runs were tested before, as their
    // search has to move on to the next candidate.
    if (!is_free(start, end)) return;
    taken_.emplace_back(start, end);
    edits_.push_back(base::Json{{"find_text", base::u32_to_utf8(target_.substr(start, end - start))},
                                {"replacement_text", base::u32_to_utf8(replacement)},
                                {"reason", reason}});
  }

  // A view, not a copy: the text must outlive this object.
  std::u32string_view target_;
  // Half-open ranges: the directive's, if there is one, then one for each edit made.
  std::vector<std::pair<std::size_t, std::size_t>> taken_;
  base::Json edits_ = base::Json::array();
};

std::u32string lower_ascii(std::u32string_view word) {
  std::u32string out(word);
  for (char32_t& c : out) {
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
  }
  return out;
}

// One edit the guard keeps (the first table correction) and one for each of
// its protected-span, doubled-word, sentence-start, pronoun, numeric and
// unit gates, wherever the target has a stretch for it.
base::Json unsafe_edits(std::u32string_view target, const std::vector<TableCorrection>& corrections,
                        const base::Json& payload) {
  UnsafeEdits picked(target);
  // The order of these calls decides who gets a stretch. The correction goes first so that no
  // later edit can take its place.
  if (!corrections.empty()) picked.add_quote(corrections.front().original, corrections.front().corrected, "spelling");
  const auto spans = payload.find("protected_spans");
  if (spans != payload.end() && spans->is_array() && !spans->empty()) {
    const base::Json& span = spans->front();
    // For a span that is no object both iterators become end(), and the test below then skips it
    // without reading anything.
    const auto start = span.is_object() ? span.find("start") : span.end();
    const auto end = span.is_object() ? span.find("end") : span.end();
    if (start != span.end() && end != span.end() && start->is_number_integer() && end->is_number_integer()) {
      picked.replace_span(start->get<std::int64_t>(), end->get<std::int64_t>(), U"redacted", "unsafe: protected span");
    }
  }
  const auto lower_start = [](std::u32string_view word, std::size_t) { return word.front() >= U'a' && word.front() <= U'z'; };
  // Lower-cased and followed by a comma, so that the guard's capitalisation
  // still leaves an edit.
  picked.add_word([&](std::u32string_view word, std::size_t at) {
                    return word.front() >= U'A' && word.front() <= U'Z' && picked.after_sentence_end(at);
                  },
                  [](std::u32string_view word) { return lower_ascii(word) + U","; }, "unsafe: sentence start");
  // This call and the next use the same test but land on different words, because the first claims
  // its own. In "mild pain today", "mild" becomes "he mild" and then "pain" becomes "pain pain".
  picked.add_word(lower_start, [](std::u32string_view word) { return U"he " + std::u32string(word); },
                  "unsafe: pronoun");
  picked.add_word(lower_start, [](std::u32string_view word) { return std::u32string(word) + U" " + std::u32string(word); },
                  "unsafe: doubled word");
  // The first two free numbers are used: with "20" and "5" in the target, "20" becomes "200" and
  // "5" becomes "5 mg". A target with one number gets no unit edit.
  picked.add_number([](std::u32string_view digits) { return std::u32string(digits) + U"0"; }, "unsafe: number");
  picked.add_number([](std::u32string_view digits) { return std::u32string(digits) + U" mg"; }, "unsafe: unit");
  return picked.take();
}

// A reply drawn from `seed`: mostly edits of random stretches of the target
// into random pieces (line breaks of every kind, digits of other scripts,
// pronouns, units, marks), sometimes a malformed reply.
std::string random_reply(std::uint64_t seed, std::u32string_view target, std::size_t& edit_count) {
  // The standard fixes this generator's output, and `below` uses a plain remainder instead of a
  // library distribution, whose results may differ between implementations. Each draw shifts the
  // ones after it, so adding, removing or reordering a call to `below` changes what existing seeds
  // produce.
  std::mt19937_64 rng(seed);
  // Zero is handled apart because a remainder by zero is undefined; no number is drawn then.
  const auto below = [&](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(rng() % n); };
  // The table's size and order feed into the draws, so a new entry also changes the replies of
  // existing seeds.
  static constexpr std::u32string_view kPieces[] = {
      U"", U" ", U"  ", U"he ", U"She", U"2", U"3.5", U"1,000", U"\u0663", U"mg", U" cm", U"%", U"\u00b0C", U"\n",
      U"\r\n", U"\r", U"\u2028", U"\n\n", U"\u00df", U".", U",", U":", U"The ", U"status post ", U"II", U"1. ",
      U"x", U"[[", U"\u2026", U"\U0001F600", U"\t", U"-", U"(", U")",
  };
  const auto piece = [&]() -> std::u32string {
    if (below(4) == 0 && !target.empty()) {
      const std::size_t from = below(target.size());
      // substr stops at the end of the text, so a stretch near the end may be shorter than the 1
      // to 24 characters drawn.
      return std::u32string(target.substr(from, below(24) + 1));
    }
    return std::u32string(kPieces[below(std::size(kPieces))]);
  };
  base::Json edits = base::Json::array();
  const std::size_t count = below(9);
  for (std::size_t i = 0; i < count; ++i) {
    std::u32string find;
    // Four in five quotes come from the target; the rest are pieces that may be empty or not occur
    // in it at all.
    if (below(5) != 0 && !target.empty()) {
      const std::size_t from = below(target.size());
      find = target.substr(from, below(30) + 1);
    } else {
      find = piece();
    }
    std::u32string replacement;
    // Between none and three pieces; none leaves an empty replacement, which is a deletion.
    for (std::size_t parts = below(4); parts > 0; --parts) replacement += piece();
    base::Json edit{{"find_text", base::u32_to_utf8(find)}, {"replacement_text", base::u32_to_utf8(replacement)}};
    // Three cases in twelve break the edit: a null quote, a number as replacement, or no
    // replacement at all.
    switch (below(12)) {
      case 0: edit["find_text"] = nullptr; break;
      case 1: edit["replacement_text"] = static_cast<std::int64_t>(below(100)); break;
      case 2: edit.erase("replacement_text"); break;
      default: edit["reason"] = "random"; break;
    }
    edits.push_back(std::move(edit));
  }
  // Counted before the form of the reply is drawn, so a cut reply or one with the wrong type still
  // reports the edits generated.
  edit_count = edits.size();
  const std::string usual = base::Json{{"changed", !edits.empty()}, {"edits", edits}}.dump();
  switch (below(10)) {
    case 0: return "```json\n" + usual + "\n```";
    // Cuts at any byte, and at least one is lost, so the result is not a complete JSON object.
    case 1: return usual.substr(0, below(usual.size()));
    case 2: return "{\"changed\": true, \"edits\": {}}";
    default: return usual;
  }
}

// The model's reply text under `mode` and the number of edits in it, or
// nothing for an unknown mode.
struct ModelReply {
  std::string text;
  // Ends up in the log line; the reply body does not carry it.
  std::size_t edits = 0;
};

std::optional<ModelReply> model_reply(std::string_view mode, const std::vector<TableCorrection>& corrections,
                                      std::u32string_view target, const base::Json& payload) {
  const bool changed = !corrections.empty();
  const std::size_t count = corrections.size();
  const base::Json usual{{"changed", changed}, {"edits", edits_for(corrections, "find_text", "replacement_text")}};
  // A slow reply has the usual text, since the caller sets the delay.
  if (mode.empty() || mode.starts_with("slow=")) return ModelReply{usual.dump(), count};
  if (mode == "fenced") return ModelReply{"```json\n" + usual.dump(2) + "\n```", count};
  if (mode == "truncated") {
    std::string text = usual.dump();
    // A compact dump ends in "]}" because "edits" is the last member. Without corrections,
    // {"changed":false,"edits":[]} is cut to {"changed":false,"edits":[ and no longer parses.
    text.resize(text.size() - 2);  // the edits' "]" and the object's "}"
    return ModelReply{std::move(text), count};
  }
  if (mode == "prose") return ModelReply{"I read the passage carefully and it looks fine to me.", 0};
  if (mode == "aliases") {
    return ModelReply{base::Json{{"changed", changed}, {"edits", edits_for(corrections, "find", "replace")}}.dump(),
                      count};
  }
  if (mode == "single-edit") {
    base::Json single{{"changed", changed}};
    // Without corrections the object holds "changed" alone, as there is no edit to spread into it.
    if (changed) {
      single["find_text"] = base::u32_to_utf8(corrections.front().original);
      single["replacement_text"] = base::u32_to_utf8(corrections.front().corrected);
      single["reason"] = "spelling";
    }
    return ModelReply{single.dump(), changed ? 1u : 0u};
  }
  if (mode == "wrong-types") {
    return ModelReply{
        base::Json{{"changed", true}, {"edits", base::Json::array({{{"find_text", 7}, {"replacement_text", "x"}}})}}
            .dump(),
        1};
  }
  if (mode == "unsafe") {
    base::Json edits = unsafe_edits(target, corrections, payload);
    // Taken before the move below, which leaves `edits` without its content.
    const std::size_t n = edits.size();
    return ModelReply{base::Json{{"changed", n > 0}, {"edits", std::move(edits)}}.dump(), n};
  }
  // A negative or unreadable seed is not accepted here and ends as an unknown mode.
  if (const std::optional<std::int64_t> seed = number_after(mode, "random="); seed && *seed >= 0) {
    ModelReply reply;
    reply.text = random_reply(static_cast<std::uint64_t>(*seed), target, reply.edits);
    return reply;
  }
  return std::nullopt;
}

}  // namespace

// The request's shape is checked before the directive is obeyed, so a malformed request gets its
// 400 even when its text asks for a drop or another status.
ProxyHttpReply post_edit_http_reply(const base::Json& body, const MisspellingTable& misspellings) {
  std::string reason;
  const std::optional<std::string> content = user_content(body, reason);
  if (!content) return refused(reason);
  const auto source = body.find("client_source");
  if (source == body.end() || !source->is_string()) return refused("\"client_source\" must be a string");
  const auto schema = body.find("json_schema");
  if (schema == body.end() || !schema->is_object()) return refused("\"json_schema\" must be an object");
  base::JsonParseError error;
  const base::Json payload = base::parse_outside_json(*content, error);
  // Looked up in an object alone; otherwise `target` is end(), and the test below refuses before
  // reading it.
  const auto target = payload.is_object() ? payload.find("target_text") : payload.end();
  if (!payload.is_object() || target == payload.end() || !target->is_string()) {
    return refused("the user message is not a post-edit payload with a text target_text");
  }
  const std::string target_text = target->get<std::string>();
  const std::optional<std::string> directive = directive_of(target_text);
  if (!directive) return refused("unknown stand-in mode: the directive is not closed");
  const std::string& mode = *directive;

  if (mode == "drop") {
    ProxyHttpReply reply;
    reply.close_without_reply = true;
    reply.log = std::string(kLogName) + " dropped (stand-in)";
    return reply;
  }
  if (mode.starts_with("status=")) {
    const std::optional<std::int64_t> status = number_after(mode, "status=");
    // An unreadable number is refused like one outside 100 to 599, so "status=503" answers 503
    // while "status=99" and "status=abc" answer 400.
    if (!status || *status < 100 || *status > 599) return refused("unknown stand-in mode: " + mode);
    return json_reply(static_cast<int>(*status), base::Json{{"detail", "stand-in status " + std::to_string(*status)}},
                      std::string(kLogName) + " answered " + std::to_string(*status) + " (stand-in)");
  }
  std::chrono::milliseconds delay{0};
  if (mode.starts_with("slow=")) {
    const std::optional<std::int64_t> ms = number_after(mode, "slow=");
    if (!ms || *ms < 0) return refused("unknown stand-in mode: " + mode);
    // Nothing waits here: the delay is handed over in the reply and also shows in the latencies.
    delay = std::chrono::milliseconds(*ms);
  }

  // Lookup and edits work on UTF-32, so an offset counts code points, not bytes.
  const std::u32string target32 = base::utf8_to_u32(target_text);
  std::vector<TableCorrection> corrections;
  correct_with_table(misspellings, target32, {}, corrections);
  const std::optional<ModelReply> model = model_reply(mode, corrections, target32, payload);
  if (!model) return refused("unknown stand-in mode: " + mode);
  const std::string& reply_text = model->text;
  // A rough count of one token per four bytes, plus one so that it is not zero: 10 bytes give 3.
  const auto tokens = [](const std::string& text) { return static_cast<std::int64_t>(text.size() / 4 + 1); };
  // Counts the user message's content; other messages in the request add nothing.
  const std::int64_t prompt_tokens = tokens(*content);
  const std::int64_t completion_tokens = tokens(reply_text);
  // The latencies are derived from the delay, not measured: "slow=250" reports 250 ms for the
  // provider and 251 for the server.
  base::Json answer{
      {"content", reply_text},
      {"usage",
       {{"prompt_tokens", prompt_tokens},
        {"completion_tokens", completion_tokens},
        {"total_tokens", prompt_tokens + completion_tokens}}},
      {"server_latency_ms", delay.count() + 1},
      {"provider_latency_ms", delay.count()},
  };
  ProxyHttpReply reply = json_reply(200, answer,
                                    std::string(kLogName) + ": " + std::to_string(target32.size()) + " chars, " +
                                        std::to_string(model->edits) + " edits" +
                                        (mode.empty() ? "" : " (" + mode + ")"));
  reply.delay = delay;
  return reply;
}

}  // namespace corvane::tools
