#include "app/injection/reconcile/full_turn_merge.h"

#include <algorithm>

#include "base/regex.h"
#include "app/injection/reconcile/word_diff.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/store/db/app_logger.h"
#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(LineBreakRun);
APP_RECORD_INSTANCE(ReconcileRefusal);

namespace {

constexpr std::string_view kTag = "TextInjectionOrchestrator";
// Live slices shorter than this are never refused for their words: too few
// to judge.
constexpr std::int64_t kShortestJudgedSlice = 6;
constexpr double kLeastAnchoredShare = 0.2;

// Leading separators of a live slice: white space and sentence punctuation.
const base::Regex& leadingSeparators() {
  static const base::Regex pattern(patternOf({U"^[", kEcmaSpaceChars, U".,;:!?]*"}));
  return pattern;
}

const base::Regex& trailingSpace() {
  static const base::Regex pattern(patternOf({kEcmaSpaceClass, U"+\\z"}));
  return pattern;
}

const base::Regex& leadingSpace() {
  static const base::Regex pattern(patternOf({U"^", kEcmaSpaceClass, U"*"}));
  return pattern;
}

const base::Regex& leadingPunctuation() {
  static const base::Regex pattern(U"^[.,;:!?]");
  return pattern;
}

const base::Regex& nonSpaceRun() {
  static const base::Regex pattern(patternOf({kEcmaNonSpaceClass, U"+"}));
  return pattern;
}

bool hasLineBreak(TextView text) { return text.find_first_of(U"\r\n") != TextView::npos; }

Text withLineFeeds(TextView text) {
  Text out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\r') {
      if (i + 1 < text.size() && text[i + 1] == U'\n') continue;
      out.push_back(U'\n');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

bool isTurnUnanchored(TextView liveText, std::int64_t turnOrder, TextView finalText, AppLogger& logger) {
  const AnchorStats stats = anchorStatsFor(liveText, finalText);
  // An empty final is judged as any other: it retracts a short turn's
  // provisional words and is refused against a longer one.
  if (stats->existing < kShortestJudgedSlice) return false;
  const auto larger = static_cast<double>(std::max(stats->existing, stats->final));
  if (static_cast<double>(stats->anchored) / larger >= kLeastAnchoredShare) return false;
  std::string line = "Turn reconcile skipped (";
  line += toUtf8(kReconcileSkippedUnanchored);
  line += ") turn=";
  line += std::to_string(turnOrder);
  line += ": ";
  line += stats.toString();
  logger.info(line, kTag);
  return true;
}

TurnReplacementPlan planFullTurnReplacement(TextView liveText, std::int64_t turnOrder, TextView finalText,
                                            AppLogger& logger) {
  if (isTurnUnanchored(liveText, turnOrder, finalText, logger)) {
    return ReconcileRefusal({.code = Text(kReconcileSkippedUnanchored)});
  }
  return mergeFinalIntoLiveSlice(liveText, finalText);
}

Text mergeFinalIntoLiveSlice(TextView liveText, TextView finalText) {
  const Text visible = stripInvisibleCharacters(liveText);
  const TextView leadLive = leadingSeparators().match_at(visible)->str();
  const auto trailLive = trailingSpace().search(visible);
  const std::size_t leadFinalLength = leadingSpace().match_at(finalText)->end();
  const TextView leadFinal = finalText.substr(0, leadFinalLength);
  const TextView body = finalText.substr(leadFinalLength);

  Text tail;
  if (!body.empty() && !trailingSpace().contains(body) && trailLive) tail = trailLive->str();

  Text merged;
  if (leadingPunctuation().contains(body)) {
    merged += body;
    merged += tail;
    return restoreLiveLineBreaks(visible, merged);
  }
  Text punct;
  Text ws;
  for (char32_t c : leadLive) (isEcmaSpace(c) ? ws : punct).push_back(c);
  if (leadFinal.find(U'\n') != TextView::npos && !hasLineBreak(ws)) ws = leadFinal;
  merged += punct;
  merged += ws;
  merged += body;
  merged += tail;
  return restoreLiveLineBreaks(visible, merged);
}

std::vector<LineBreakRun> lineBreakRunsBetweenTokens(TextView text) {
  const Text unified = withLineFeeds(text);
  const std::vector<base::Match> tokens = nonSpaceRun().find_all(unified);
  std::vector<LineBreakRun> runs;
  for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
    const TextView gap = TextView(unified).substr(tokens[k].end(), tokens[k + 1].start() - tokens[k].end());
    const auto count = std::count(gap.begin(), gap.end(), U'\n');
    if (count < 1) continue;
    runs.push_back(LineBreakRun(
        {.before = Text(tokens[k].str()), .after = Text(tokens[k + 1].str()), .count = static_cast<std::int64_t>(count)}));
  }
  return runs;
}

Text restoreLiveLineBreaks(TextView liveText, TextView merged) {
  Text result(merged);
  const std::vector<LineBreakRun> runs = lineBreakRunsBetweenTokens(liveText);
  std::size_t cursor = 0;
  for (const LineBreakRun& run : runs) {
    const std::vector<base::Match> tokens = nonSpaceRun().find_all(result);
    const Text breaks(static_cast<std::size_t>(std::min<std::int64_t>(run->count, 2)), U'\n');
    for (std::size_t k = cursor; k + 1 < tokens.size(); ++k) {
      const std::size_t gapStart = tokens[k].end();
      const std::size_t gapEnd = tokens[k + 1].start();
      if (hasLineBreak(TextView(result).substr(gapStart, gapEnd - gapStart))) continue;
      if (!tokensLooselyEqual(tokens[k].str(), run->before) || !tokensLooselyEqual(tokens[k + 1].str(), run->after)) {
        continue;
      }
      Text rebuilt = result.substr(0, gapStart);
      rebuilt += breaks;
      rebuilt += TextView(result).substr(gapEnd);
      result = std::move(rebuilt);
      cursor = k + 1;
      break;
    }
  }
  return result;
}

}  // namespace app
