#include "app/postedit/background/request_content.h"
#include "app/postedit/background/post_edit_text.h"

#include <algorithm>
#include <tuple>

#include "app/store/enums/enum_table.h"
#include "base/regex.h"

namespace app {

namespace {

constexpr std::int64_t kContextBefore = 900;
constexpr std::int64_t kContextAfter = 200;
constexpr std::int64_t kFreshMs = 2000;

bool isAsciiAlnum(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
}

bool overlapping(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
  return std::max(a0, b0) < std::min(a1, b1);
}

}  // namespace

bool hasUnfinishedDelimiterTail(TextView target) {
  if (target.empty()) return false;
  const TextView tail = target.substr(target.size() > static_cast<std::size_t>(kDelimiterTailWindowChars)
                                          ? target.size() - static_cast<std::size_t>(kDelimiterTailWindowChars)
                                          : 0);
  std::vector<char32_t> stack;
  bool single = false;
  bool dbl = false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char32_t c = tail[i];
    if (c == U'\'') {
      const bool inWord = i > 0 && i + 1 < tail.size() && isAsciiAlnum(tail[i - 1]) && isAsciiAlnum(tail[i + 1]);
      if (!inWord) single = !single;
    } else if (c == U'"') {
      dbl = !dbl;
    } else if (c == U'(' || c == U'[' || c == U'{') {
      stack.push_back(c);
    } else if (c == U')' || c == U']' || c == U'}') {
      const char32_t partner = c == U')' ? U'(' : c == U']' ? U'[' : U'{';
      if (!stack.empty() && stack.back() == partner) stack.pop_back();
    }
  }
  return !stack.empty() || single || dbl;
}

base::Json RequestContent::protectedSpansPayload() const {
  base::Json out = base::Json::array();
  for (const GuardSpan& span : protectedSpans) {
    if (span.kind == "caps_mode") continue;
    base::Json entry = {{"start", span.start}, {"end", span.end}};
    if (!span.kind.empty()) entry["kind"] = span.kind;
    out.push_back(std::move(entry));
  }
  return out;
}

RequestContent buildRequestContent(const RequestContentInputs& in) {
  RequestContent out;
  const TextView text = in.read->text;
  const auto length = static_cast<std::int64_t>(text.size());
  const std::int64_t s = in.target.localStart;
  const std::int64_t e = in.target.localEnd;
  const std::int64_t S = in.target.rangeStart;
  const std::int64_t E = in.target.rangeEnd;
  const TextView x = text.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
  const auto n = static_cast<std::int64_t>(x.size());
  const std::int64_t before = std::max<std::int64_t>(s - kContextBefore, 0);
  out.contextBefore = Text(text.substr(static_cast<std::size_t>(before), static_cast<std::size_t>(s - before)));
  out.contextAfter = Text(text.substr(static_cast<std::size_t>(e),
                                      static_cast<std::size_t>(std::min(e + kContextAfter, length) - e)));
  const auto ageMs = [&](const RecentEditWindow& window) {
    return (in.now.microsecondsSinceEpoch() - window->recordedAt.microsecondsSinceEpoch()) / 1000;
  };

  // Protected spans: the windows' own, then placeholders in the target.
  std::set<std::tuple<std::int64_t, std::int64_t, std::string>> seen;
  for (const RecentEditWindow& window : in.windows) {
    for (const ProtectedSpan& span : window->protectedSpans) {
      const std::int64_t a = window->start + span->start;
      const std::int64_t b = window->start + span->end;
      if (!overlapping(a, b, S, E)) continue;
      const std::int64_t from = std::max(a, S) - S;
      const std::int64_t to = std::min(b, E) - S;
      const std::string kind = toUtf8(span->kind);
      if (from >= to || !seen.insert({from, to, kind}).second) continue;
      out.protectedSpans.push_back({from, to, kind});
    }
  }
  for (const base::Match& match : placeholderPattern().find_all(x)) {
    if (match.start() == match.end()) continue;
    out.protectedSpans.push_back(
        {static_cast<std::int64_t>(match.start()), static_cast<std::int64_t>(match.end()), "placeholder"});
  }
  out.documentHasPlaceholders = placeholderPattern().contains(text);
  out.targetHasPlaceholders = placeholderPattern().contains(x);
  out.allowApplyDuringSpeech = !out.targetHasPlaceholders && in.candidate.allowApplyDuringSpeech;

  // Span metadata.
  for (const RecentEditWindow& window : in.windows) {
    if (window->source == RecentEditSource::voiceCommand) continue;
    const std::int64_t a = std::max(window->start, S);
    const std::int64_t b = std::min(windowEnd(window), E);
    if (a >= b) continue;
    const bool corrected = std::any_of(in.correctedRegions.begin(), in.correctedRegions.end(), [&](const auto& r) {
      return r.windowIds.contains(window->id) && overlapping(r.start, r.end, a, b);
    });
    const bool postEdited = std::any_of(in.ledgerWindows.begin(), in.ledgerWindows.end(), [&](const auto& w) {
      return w->source == RecentEditSource::backgroundPostEdit && overlapping(w->start, windowEnd(w), a, b);
    });
    const std::int64_t age = ageMs(window);
    const std::int64_t offset = std::clamp<std::int64_t>(a - S, 0, n);
    const std::int64_t spanLength = std::clamp<std::int64_t>(b - a, 0, n);
    out.spanMetadata.push_back({{"offset", offset},
                                {"length", spanLength},
                                {"age_ms", age},
                                {"source", std::string(memberName(window->source))},
                                {"already_post_edited", corrected || postEdited}});
    if (age <= kFreshMs && offset + spanLength >= n) {
      out.freshRightEdge = true;
      if (offset > 0) out.stablePrefix = true;
    }
  }

  // Command spans.
  std::set<std::tuple<std::int64_t, std::int64_t, std::string, Text>> commands;
  bool structuralCommand = false;
  for (const RecentEditWindow& window : in.windows) {
    for (const CommandTextSpan& span : window->commandSpans) {
      const std::int64_t a = window->start + span->start;
      const std::int64_t b = window->start + span->end;
      if (!overlapping(a, b, S, E)) continue;
      const std::int64_t o = std::max(a, S) - S;
      const std::int64_t f = std::min(b, E) - S;
      if (o >= f) continue;
      const Text surface(x.substr(static_cast<std::size_t>(o), static_cast<std::size_t>(f - o)));
      const std::string command = toUtf8(span->trigger);
      if (!commands.insert({o, f, command, surface}).second) continue;
      if (surface.find_first_of(U"\r\n") != Text::npos) structuralCommand = true;
      out.commandSpans.push_back(
          {{"offset", o}, {"length", f - o}, {"command", command}, {"surface", toUtf8(surface)}, {"age_ms", ageMs(window)}});
      out.commandRanges.emplace_back(o, f - o);
    }
  }

  const std::set<std::string>& reasons = in.target.reasons;
  const auto any = [&](auto&& test) { return std::any_of(reasons.begin(), reasons.end(), test); };
  out.punctuationSensitive = any([](const std::string& r) { return r.starts_with("punctuation_"); });
  out.boundaryHardened = any([](const std::string& r) {
    return r == "start_inside_word" || r == "end_inside_word" || r.starts_with("punctuation_context_");
  });
  out.unfinishedDelimiterTail = hasUnfinishedDelimiterTail(x);
  const bool sealed = in.candidate.reason.find("sealed_sentence") != std::string::npos;
  base::Json tags = base::Json::array();
  for (const std::string& reason : reasons) tags.push_back(reason);
  base::Json& hints = out.structureHints;
  hints["preserve_structure"] = true;
  hints["prefer_local_grammar"] = true;
  hints["timing_sensitive"] = true;
  hints["fresh_right_edge"] = out.freshRightEdge;
  hints["has_stable_prefix"] = out.stablePrefix;
  hints["sealed_target"] = sealed;
  hints["fragment_target"] = !sealed;
  hints["contains_placeholders"] = out.targetHasPlaceholders;
  hints["contains_command_spans"] = !out.commandSpans.empty();
  hints["contains_structural_command_spans"] = structuralCommand;
  hints["unfinished_delimiter_tail"] = out.unfinishedDelimiterTail;
  hints["target_span_widened"] = in.target.widened;
  hints["target_boundary_hardened"] = out.boundaryHardened;
  hints["punctuation_sensitive_target"] = out.punctuationSensitive;
  hints["advisory_reason_tags"] = tags;
  hints["delimiter_deferral_window_ms"] = 1800;
  hints["delimiter_tail_window_chars"] = kDelimiterTailWindowChars;
  hints["numeric_guard_mode"] = std::string(kNumericGuardMode);

  std::vector<std::string> sentences = {
      "Use span_metadata timing as authoritative.",
      "Act as a cautious grammar checker for dictated medical text: prefer local fixes of capitalization, spacing, "
      "punctuation, articles, conjunctions and plain grammar errors to any structural rewrite.",
      "Preserve canonical medical note headings and label punctuation exactly once established. Do not rewrite "
      "heading colons into periods, move colons, or introduce spacing like \"Heading :\".",
      "Keep medication, allergy, exam, and lab sections in label-value dictation style. Do not split label-value "
      "text with stray sentence punctuation or broad prose rewrites.",
      "Apply only high-confidence medical phrase repairs in-place when obvious (for example, \"irritably "
      "irregular\" -> \"irregularly irregular\").",
      "In medication names, remove accidental dictation commas that split a single term (for example, \"Insulin, "
      "glargine\" -> \"insulin glargine\") without changing dose values.",
      "Do not lowercase sentence starts after terminal punctuation; keep \". And\", \". But\", and \". Or\" "
      "capitalized unless punctuation is explicitly converted to a continuation mark.",
      "If a short target begins mid-construct (for example a parenthetical qualifier, a leading list conjunction, "
      "or a medication-item fragment), only repair punctuation or list boundaries when the needed local context is "
      "inside the editable target; otherwise prefer no change.",
  };
  if (out.punctuationSensitive) {
    sentences.emplace_back(
        "This target touches punctuation-coupled medical text such as parenthetical qualifiers, heading "
        "punctuation, or measurement/value boundaries. Keep the surrounding clause intact and do not move "
        "punctuation across parentheses, colons, or numeric values.");
  }
  if (in.target.widened) {
    sentences.emplace_back(
        "The editable span was widened to preserve local structure. Keep edits tightly scoped inside that clause "
        "and avoid introducing punctuation that would bind to text outside the span.");
  }
  if (out.boundaryHardened) {
    sentences.emplace_back(
        "The editable span was boundary-hardened to keep whole words and punctuation-coupled text intact. Never "
        "split a single medical word, medication term, parenthetical qualifier, or label/value pair across the "
        "edit boundary.");
  }
  if (out.targetHasPlaceholders) {
    sentences.emplace_back("Leave placeholder tokens and surrounding template structure untouched.");
  }
  if (out.freshRightEdge) {
    sentences.emplace_back(
        "The freshest right-edge text may still be mid-thought. Do not complete it or add forward-looking "
        "punctuation.");
  }
  if (out.unfinishedDelimiterTail) {
    sentences.emplace_back(
        "Right-edge delimiters are currently unfinished. Do not add closing brackets/parentheses/quotes yet.");
  }
  if (out.stablePrefix) {
    sentences.emplace_back(
        "Use any stable prefix inside the target as context for local repairs, but keep edits tightly scoped.");
  }
  if (!out.commandSpans.empty()) {
    sentences.emplace_back(
        "Preserve explicit voice-command spans exactly. They were executed by the user and have higher "
        "priority than stylistic cleanup.");
  }
  sentences.emplace_back(
      "Keep slash formatting tight with no spaces around '/' when the underlying tokens stay the same.");
  for (const std::string& sentence : sentences) {
    if (!out.customInstructions.empty()) out.customInstructions += ' ';
    out.customInstructions += sentence;
  }
  return out;
}

}  // namespace app
