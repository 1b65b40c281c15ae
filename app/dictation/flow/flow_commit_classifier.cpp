#include "app/dictation/flow/flow_commit_classifier.h"

#include <array>

#include "base/regex.h"
#include "base/unicode.h"

namespace app {
namespace {

const base::Regex& stopPhrase() {
  static const base::Regex pattern(
      U"\\b(?:stop[-\u2013\u2014\\s]+(?:flow|auto(?:[-\u2013\u2014\\s]+)?fill)|end[-\u2013\u2014\\s]+(?:flow))\\b",
      base::RegexFlags::case_insensitive);
  return pattern;
}

bool isDash(char32_t c) { return c == U'-' || c == U'\u2013' || c == U'\u2014'; }

// Lower case, dashes as spaces, only word characters and single spaces
// left, trimmed.
Text normalised(TextView text) {
  Text out;
  bool pendingSpace = false;
  for (const char32_t c : base::unicode::to_lower(text)) {
    if (isDash(c) || base::unicode::is_whitespace(c)) {
      pendingSpace = true;
      continue;
    }
    if (!base::unicode::is_alnum(c) && c != U'_') continue;
    if (pendingSpace && !out.empty()) out += U' ';
    pendingSpace = false;
    out += c;
  }
  return out;
}

constexpr std::array<TextView, 6> kStartPhrases{U"start flow", U"start autofill", U"start auto fill",
                                                U"stark flow", U"starflow",       U"flow mode"};

}  // namespace

FlowCommitDecision classifyFlowCommit(TextView text, bool stopAlreadyHeard, bool draining) {
  if (stopAlreadyHeard) return {.ignoreReason = "spoken after stop flow"};
  if (const auto stop = stopPhrase().search(text)) {
    Text before(base::unicode::strip(text.substr(0, stop->start())));
    if (!draining) return {.action = FlowCommitAction::stop, .text = std::move(before), .stopHeard = true};
    if (before.empty()) return {.ignoreReason = "stop flow while draining", .stopHeard = true};
    return {.action = FlowCommitAction::append, .text = std::move(before), .stopHeard = true};
  }
  const Text words = normalised(text);
  if (words.find(U"cancel flow") != Text::npos) {
    return {.action = draining ? FlowCommitAction::cancelWhileDraining : FlowCommitAction::cancel};
  }
  for (const TextView start : kStartPhrases) {
    if (words == start) return {.ignoreReason = "repeated start flow"};
  }
  return {.action = FlowCommitAction::append, .text = Text(text)};
}

}  // namespace app
