#include "app/injection/plan/injection_planner.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/dictation/spoken_command_tables.h"
#include "app/dictation/transcript_edit_log.h"
#include "app/injection/transcript/chunk_rules.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/injection/voice/voice_phrases.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace app {
namespace {

constexpr std::string_view kTag = "TextInjectionOrchestrator";
constexpr int kMaxPiecePasses = 10;
// Once the plan wrote into its virtual context, the rules see only this
// much of the text before the caret: they read its end, and a long commit
// cut into many pieces must not copy and scan the whole tail per piece.
constexpr std::size_t kContextWindow = 1024;
constexpr std::u32string_view kMarks = U".,;:!?";
constexpr std::u32string_view kTokenPrefix = U"__lexical_verdict_";

std::string chars(TextView text) { return std::to_string(text.size()) + " chars"; }
std::string flag(bool on) { return on ? "true" : "false"; }

bool isMark(char32_t c) { return kMarks.find(c) != TextView::npos; }

const char32_t* markName(char32_t mark) {
  switch (mark) {
    case U':': return U"colon";
    case U'.': return U"period";
    case U',': return U"comma";
    case U';': return U"semicolon";
    case U'!': return U"exclamation mark";
    default: return U"question mark";
  }
}

bool isAsciiWordChar(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
}

char32_t asciiLower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

// The length of "colon" or "period" (any case) standing at `at` and ending
// at an ASCII word boundary; 0 when neither does.
std::size_t lexicalWordAt(TextView text, std::size_t at) {
  for (TextView word : {TextView(U"colon"), TextView(U"period")}) {
    if (text.size() - std::min(at, text.size()) < word.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < word.size() && same; ++i) same = asciiLower(text[at + i]) == word[i];
    if (!same) continue;
    const std::size_t end = at + word.size();
    if (end == text.size() || !isAsciiWordChar(text[end])) return word.size();
  }
  return 0;
}

bool isLexicalTrigger(const std::optional<Text>& trigger) {
  return trigger && !trigger->empty() && lexicalWordAt(*trigger, 0) == trigger->size();
}

std::string positionKind(TextView text, std::int64_t position) {
  if (position < 0 || position >= static_cast<std::int64_t>(text.size())) {
    return std::to_string(position) + ":out_of_range";
  }
  const char32_t c = text[static_cast<std::size_t>(position)];
  const char* kind = isEcmaSpace(c)                                         ? "whitespace"
                     : (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ? "letter"
                     : (c >= U'0' && c <= U'9')                             ? "digit"
                                                                            : "other";
  return std::to_string(position) + ":" + kind;
}

std::size_t trailingRun(TextView text, std::u32string_view set) {
  std::size_t n = 0;
  while (n < text.size() && set.find(text[text.size() - 1 - n]) != TextView::npos) ++n;
  return n;
}

bool startsWithClosingBracket(TextView text) {
  const TextView t = trimLeadingSpace(text);
  return !t.empty() && (t.front() == U')' || t.front() == U']' || t.front() == U'}');
}

// Every ",", white space, ")" made ")".
Text dropCommasBeforeCloseParen(TextView text) {
  Text out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U',') {
      std::size_t j = i + 1;
      while (j < text.size() && isEcmaSpace(text[j])) ++j;
      if (j < text.size() && text[j] == U')') {
        out.push_back(U')');
        i = j;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The spoken words the engine ruled to stay words, hidden behind tokens.
struct Placeholder {
  Text token;
  Text word;
};

}  // namespace

struct InjectionPlanner::Lexical {
  std::vector<Placeholder> placeholders;

  // Every token put back as the word it hides, in one pass.
  Text restore(TextView text) const {
    if (placeholders.empty()) return Text(text);
    Text out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
      const std::size_t at = text.find(kTokenPrefix, i);
      if (at == TextView::npos) break;
      out.append(text.substr(i, at - i));
      // The token names its placeholder: "__lexical_verdict_<n>__".
      const Placeholder* hit = nullptr;
      std::size_t digits = at + kTokenPrefix.size();
      std::size_t index = 0;
      while (digits < text.size() && text[digits] >= U'0' && text[digits] <= U'9' && index < placeholders.size()) {
        index = index * 10 + (text[digits++] - U'0');
      }
      if (index < placeholders.size() && text.substr(at, placeholders[index].token.size()) == placeholders[index].token) {
        hit = &placeholders[index];
      }
      if (hit) {
        out.append(hit->word);
        i = at + hit->token.size();
      } else {
        out.append(kTokenPrefix);
        i = at + kTokenPrefix.size();
      }
    }
    out.append(text.substr(std::min(i, text.size())));
    return out;
  }
};

QCoro::Task<std::optional<MacroBeforeAction>> NoPlanMacros::macroBeforeAction(Text, List<Macro>, Text) {
  co_return std::nullopt;
}

InjectionPlanner::InjectionPlanner(Dependencies deps) : deps_(std::move(deps)) {}

void InjectionPlanner::debug(const std::string& message) const { deps_.logging.debug(message, kTag); }
void InjectionPlanner::warning(const std::string& message) const { deps_.logging.warning(message, kTag, {}, {}); }

CommitSpacing InjectionPlanner::readCommitSpacing() const {
  return CommitSpacing{.skipLeadingSpace = deps_.transcript.skipsLeadingSpaceOnNextChunk()};
}

void InjectionPlanner::restoreCommitSpacing(CommitSpacing spacing) {
  deps_.transcript.restoreSkipLeadingSpace(spacing.skipLeadingSpace);
}

InjectionPlan InjectionPlanner::builtPlan(bool isMacro, std::optional<Text> macroName, bool withReplacements) const {
  return InjectionPlan({.segments = std::vector<InjectionSegment>(segments_),
                        .isMacro = isMacro,
                        .macroName = std::move(macroName),
                        .replacements = withReplacements ? List<TextReplacement>(std::vector(replacements_))
                                                         : List<TextReplacement>(),
                        .warnings = std::vector<Text>(warnings_)});
}

QCoro::Task<InjectionPlan> InjectionPlanner::createPlan(Text text, TextContext planning,
                                                        std::vector<std::int64_t> commandPositions,
                                                        List<Macro> macros, CommitSpacing spacing) {
  deps_.transcript.restoreSkipLeadingSpace(spacing.skipLeadingSpace);
  segments_.clear();
  replacements_.clear();
  warnings_.clear();
  macroName_.reset();
  kept_.clear();
  destinationActionRan_ = false;
  planned_ = false;
  if (text.empty()) co_return InjectionPlan();

  debug("Creating injection plan for: " + chars(text));
  if (!commandPositions.empty()) {
    std::string list;
    for (std::int64_t p : commandPositions) list += (list.empty() ? "" : ",") + std::to_string(p);
    debug("Engine command_positions: [" + list + "]");
  }

  commit_ = std::move(text);
  macros_ = std::move(macros);
  syncSlice_ = deps_.syncSliceMode();
  const VoiceCommandDetectOptions wholeOptions{.syncSliceMode = syncSlice_};
  const VoiceCommandDetection whole = co_await deps_.voice.detectCommand(commit_, macros_, wholeOptions);

  startedWithSelection_ = planning->hasSelection;
  virtual_.emplace(planning, [this](std::string_view line) { deps_.logging.debug(line, kTag); });
  debug("Plan base context: before=" + chars(virtual_->tail()) + ", caret=" + std::to_string(virtual_->caret()) +
        ", selection=" + flag(startedWithSelection_));

  std::sort(commandPositions.begin(), commandPositions.end());
  commandPositions.erase(std::unique(commandPositions.begin(), commandPositions.end()), commandPositions.end());
  std::vector<std::int64_t> dropped;
  const auto length = static_cast<std::int64_t>(commit_.size());
  for (std::int64_t p : commandPositions) {
    const bool onMark = p >= 0 && p < length &&
                        (isMark(commit_[static_cast<std::size_t>(p)]) ||
                         lexicalWordAt(commit_, static_cast<std::size_t>(p)) > 0);
    (onMark ? kept_ : dropped).push_back(p);
  }
  if (!dropped.empty()) {
    std::string list;
    for (std::int64_t p : dropped) list += (list.empty() ? "" : ", ") + positionKind(commit_, p);
    warning("Discarded " + std::to_string(dropped.size()) + " of " + std::to_string(commandPositions.size()) +
            " engine command_positions not on a mark in the commit text [" + list +
            "] \u2014 provenance misaligned with the injected text");
  }

  if (!kept_.empty() && whole->type != VoiceCommandResultType::macro) {
    std::int64_t a = 0;
    for (std::int64_t e : kept_) {
      const char32_t mark = commit_[static_cast<std::size_t>(e)];
      if (!isMark(mark)) continue;
      if (a < e) {
        Text piece = commit_.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(e - a));
        std::optional<VoiceCommandDetection> noDetection;
        auto finished = co_await planTextPiece(std::move(piece), a, std::move(noDetection));
        if (finished) co_return std::move(*finished);
      }
      appendMark(markName(mark), Text(1, mark), 0, std::nullopt);
      std::string markText;
      markText.push_back(static_cast<char>(mark));
      debug("Command-position punct: pos=" + std::to_string(e) + ", char=\"" + markText + "\", trigger=\"" +
            toUtf8(markName(mark)) + "\"");
      a = e + 1;
    }
    if (a < length) {
      Text rest = commit_.substr(static_cast<std::size_t>(a));
      std::optional<VoiceCommandDetection> restDetection;
      if (a == 0) restDetection = whole;
      auto finished = co_await planTextPiece(std::move(rest), a, std::move(restDetection));
      if (finished) co_return std::move(*finished);
    }
    debug("Created plan with " + std::to_string(segments_.size()) + " segments (command-position split)");
  } else {
    Text all = commit_;
    std::optional<VoiceCommandDetection> wholeDetection = whole;
    auto finished = co_await planTextPiece(std::move(all), 0, std::move(wholeDetection));
    if (finished) co_return std::move(*finished);
    debug("Created plan with " + std::to_string(segments_.size()) + " segments");
  }
  co_return builtPlan(macroName_.has_value(), macroName_, true);
}

void InjectionPlanner::appendMark(Text trigger, Text mark, std::int64_t lookbackCount,
                                  std::optional<Text> lookbackText) {
  stripTrailingPunctuationBeforeMark(mark);
  virtual_->append(mark);
  planned_ = true;
  segments_.push_back(PunctuationSegment({.trigger = std::move(trigger),
                                          .replacement = std::move(mark),
                                          .lookbackDeleteCount = lookbackCount,
                                          .lookbackText = std::move(lookbackText)}));
}

QCoro::Task<std::optional<InjectionPlan>> InjectionPlanner::planTextPiece(
    Text piece, std::int64_t offset, std::optional<VoiceCommandDetection> detection) {
  Lexical lexical;
  {
    const auto end = offset + static_cast<std::int64_t>(piece.size());
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (auto it = std::lower_bound(kept_.begin(), kept_.end(), offset); it != kept_.end() && *it < end; ++it) {
      const auto e = static_cast<std::size_t>(*it);
      if (isMark(commit_[e])) continue;
      const std::size_t word = lexicalWordAt(commit_, e);
      if (word == 0) continue;
      const std::size_t start = e - static_cast<std::size_t>(offset);
      const std::size_t stop = std::min(start + word, piece.size());
      if (start >= stop || (!ranges.empty() && start < ranges.back().second)) continue;
      ranges.emplace_back(start, stop);
    }
    if (!ranges.empty()) {
      Text hidden;
      hidden.reserve(piece.size() + ranges.size() * 24);
      std::size_t at = 0;
      for (const auto& [start, stop] : ranges) {
        Text token = Text(kTokenPrefix) + base::utf8_to_u32(std::to_string(lexical.placeholders.size())) + U"__";
        hidden.append(piece, at, start - at);
        hidden.append(token);
        lexical.placeholders.push_back({std::move(token), piece.substr(start, stop - start)});
        at = stop;
      }
      hidden.append(piece, at);
      piece = std::move(hidden);
    }
  }
  const auto isLexicalPunctuation = [&](const VoiceCommandDetection& d) {
    return !lexical.placeholders.empty() && d->type == VoiceCommandResultType::replacement &&
           isLexicalTrigger(d->trigger);
  };

  int pass = 0;
  for (; pass < kMaxPiecePasses && !piece.empty(); ++pass) {
    VoiceCommandDetection found;
    if (pass == 0 && detection && !isLexicalPunctuation(*detection)) {
      found = *detection;
    } else {
      const VoiceCommandDetectOptions options{.syncSliceMode = syncSlice_, .crossCommitContext = false};
      found = co_await deps_.voice.detectCommand(piece, macros_, options);
    }
    if (isLexicalPunctuation(found)) found = VoiceCommandDetection({.textBefore = piece, .handsTextBack = true});

    if (found->error == VoiceCommandError::macroInsertFailed) {
      warnings_.push_back(U"Couldn't insert that macro here. Try another text field.");
      if (found->lookbackDeleted) applyCrossChunkDeletion(found);
      piece = found->textAfter;
      continue;
    }
    if (found->error) co_return refusedPlan(*found->error);

    switch (found->type) {
      case VoiceCommandResultType::none: {
        if (found->handsTextBack) {
          Text rest = lexical.restore(piece);
          dropCommaBeforeClosingBracket(rest);
          co_await addTextRun(std::move(rest));
        }
        co_return std::nullopt;
      }
      case VoiceCommandResultType::macro: {
        // Only what detection did delete left the field: words it could
        // not delete are still there for the transcript to follow.
        if (found->lookbackDeleted) applyCrossChunkDeletion(found);
        deps_.macros.rememberMacroCommandText(found);
        const Text rest = lexical.restore(found->textAfter);
        debug("Macro executed with " + std::to_string(rest.size()) + " remaining chars");
        if (!rest.empty() && !isPunctuationOnly(rest)) {
          segments_.push_back(DeferredTextSegment({.text = rest}));
        } else if (!rest.empty()) {
          debug("Skipping punctuation-only macro remainder");
        }
        debug("Returning macro plan with " + std::to_string(segments_.size()) + " segments");
        co_return builtPlan(true, found->trigger.value_or(U"unknown"), false);
      }
      case VoiceCommandResultType::action: {
        const Text before = lexical.restore(found->textBefore);
        if (!before.empty()) {
          const bool macro = co_await macroBefore(before, found->trigger);
          if (!macro) co_await addTextRun(before);
        }
        if (!found->action) {
          deps_.logging.error("Action command missing action: " + toUtf8(found->trigger.value_or(Text())), kTag, {});
        } else {
          const VoiceCommandAction action = *found->action;
          segments_.push_back(ActionSegment({.action = action,
                                             .parameters = found->parameters,
                                             .lookbackDeleteCount = found->lookbackDeleteCount,
                                             .lookbackText = found->lookbackText}));
          if (action == VoiceCommandAction::capsOn) {
            deps_.transcript.setAllCaps(true);
          } else if (action == VoiceCommandAction::capsOff) {
            deps_.transcript.setAllCaps(false);
          }
          if (actionNeedsDestination(action)) destinationActionRan_ = true;
        }
        Text next = found->textAfter;
        if (next.empty() || next == piece) co_return std::nullopt;
        if (!destinationActionRan_) {
          next = recaseAfterCommandStrip(virtual_->textContext(kContextWindow)->textBeforeCursor, next);
        }
        piece = std::move(next);
        break;
      }
      case VoiceCommandResultType::replacement: {
        const Text before = lexical.restore(found->textBefore);
        const bool builtIn = namesCommandDefinition(found->trigger);
        if (!before.empty()) {
          dropCommaBeforeClosingBracket(before);
          co_await addTextRun(before);
        }
        if (builtIn) {
          appendMark(*found->trigger, found->replacementText.value_or(Text()), found->lookbackDeleteCount,
                     found->lookbackText.empty() ? std::nullopt : std::optional(found->lookbackText));
          if (found->joinNext && !found->textAfter.empty()) {
            deps_.transcript.skipLeadingSpaceOnNextChunk();
          }
        } else {
          Text replacement = found->replacementText.value_or(Text());
          const ProcessedTranscript processed = co_await processWithVirtualContext(std::move(replacement));
          if (!processed->processed.empty()) {
            appendTextSegments(processed->processed);
            replacements_.push_back(TextReplacement(
                {.original = found->trigger ? *found->trigger : lexical.restore(piece),
                 .replacement = processed->processed}));
          }
        }
        Text next = found->textAfter;
        if (next.empty() || next == piece) co_return std::nullopt;
        piece = std::move(next);
        break;
      }
    }
  }
  if (!piece.empty()) {
    // Words are never dropped: what the passes left is written as it stands.
    // A piece holding more than ten commands (a list read out with "comma"
    // after each item) would otherwise lose the user's last words.
    warning("Voice command passes exhausted after " + std::to_string(pass) + " passes; writing the remaining " +
            chars(piece) + " as text");
    Text rest = lexical.restore(piece);
    dropCommaBeforeClosingBracket(rest);
    co_await addTextRun(std::move(rest));
  }
  co_return std::nullopt;
}

QCoro::Task<bool> InjectionPlanner::macroBefore(const Text& before, const std::optional<Text>& trigger) {
  // Only at the start of a plan: text before a command later in the
  // commit is dictation.
  if (!segments_.empty()) co_return false;
  const std::optional<MacroBeforeAction> macro =
      co_await deps_.macros.macroBeforeAction(before, macros_, trigger.value_or(Text()));
  if (!macro) co_return false;
  macroName_ = macro->name;
  if (!macro->remainder.empty()) segments_.push_back(DeferredTextSegment({.text = macro->remainder}));
  co_return true;
}

bool InjectionPlanner::namesCommandDefinition(const std::optional<Text>& trigger) const {
  if (!trigger) return false;
  static const std::unordered_set<Text> triggers = [] {
    std::unordered_set<Text> all;
    for (auto group : spokenCommandLists()) {
      for (const SpokenCommandRow& row : group) all.emplace(row.trigger);
    }
    return all;
  }();
  return triggers.contains(base::unicode::to_lower(*trigger));
}

QCoro::Task<> InjectionPlanner::addTextRun(Text text) {
  if (text.empty()) co_return;
  if (destinationActionRan_) {
    segments_.push_back(DeferredTextSegment({.text = std::move(text)}));
    co_return;
  }
  const ProcessedTranscript processed = co_await processWithVirtualContext(std::move(text));
  appendTextSegments(processed->processed);
}

QCoro::Task<ProcessedTranscript> InjectionPlanner::processWithVirtualContext(Text text) {
  const Text t = moveBracketPunctuation(dropPunctuationAfterOpenBracket(text, virtual_->tail()));
  const bool partOfReplacement = startedWithSelection_ && !virtual_->selectionPending();
  TextContext context = planned_ ? virtual_->textContext(kContextWindow) : virtual_->textContext();
  planned_ = true;
  ProcessedTranscript result = co_await deps_.transcript.processChunk(t, std::move(context), syncSlice_, partOfReplacement);
  virtual_->append(result->processed);
  if (!result->processed.empty()) {
    debug("Processed with virtual context: " + chars(t) + " -> " + chars(result->processed) +
          " (virtual tail=" + chars(virtual_->tail()) + ")");
  }
  co_return result;
}

void InjectionPlanner::appendText(Text text) { segments_.push_back(TextSegment({.text = std::move(text)})); }

void InjectionPlanner::appendTextSegments(TextView input) {
  if (input.empty()) return;
  Text text;
  text.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] != U'\r') {
      text.push_back(input[i]);
    } else {
      text.push_back(U'\n');
      if (i + 1 < input.size() && input[i + 1] == U'\n') ++i;
    }
  }
  if (text.find(U'\n') == Text::npos) {
    appendText(std::move(text));
    return;
  }
  std::size_t at = 0;
  for (std::size_t run = text.find(U'\n'); run != Text::npos; run = text.find(U'\n', at)) {
    if (run > at) appendText(text.substr(at, run - at));
    std::size_t stop = run;
    while (stop < text.size() && text[stop] == U'\n') ++stop;
    const std::size_t n = stop - run;
    for (std::size_t k = 0; k < n / 2; ++k) {
      segments_.push_back(PunctuationSegment({.trigger = U"new paragraph", .replacement = U"\n\n"}));
    }
    if (n % 2 == 1) segments_.push_back(PunctuationSegment({.trigger = U"new line", .replacement = U"\n"}));
    at = stop;
  }
  const TextView last = trimLeadingSpace(TextView(text).substr(at));
  if (!last.empty()) appendText(Text(last));
}

void InjectionPlanner::stripTrailingPunctuationBeforeMark(TextView mark) {
  if (mark.size() != 1 || TextView(U".,!?;:/-([{").find(mark[0]) == TextView::npos) return;
  if (segments_.empty()) return;
  auto* last = std::get_if<TextSegment>(&segments_.back());
  if (!last) return;
  const Text old = (*last)->text;
  const std::size_t k = trailingRun(old, U",.!?;:");
  if (k == 0) return;
  const Text shortened = old.substr(0, old.size() - k);
  if (shortened.empty()) {
    segments_.pop_back();
  } else {
    segments_.back() = TextSegment({.text = shortened});
  }
  virtual_->cutTail(static_cast<std::int64_t>(k));
  debug("Stripped trailing punctuation before \"" + toUtf8(mark) + "\" (from=" + chars(old) +
        ", to=" + chars(shortened) + ")");
}

void InjectionPlanner::dropCommaBeforeClosingBracket(TextView nextText) {
  if (!startsWithClosingBracket(nextText) || segments_.empty()) return;
  if (auto* last = std::get_if<TextSegment>(&segments_.back()); last && (*last)->text.find(U",)") != Text::npos) {
    const Text old = (*last)->text;
    const Text changed = dropCommasBeforeCloseParen(old);
    if (changed != old) {
      segments_.back() = TextSegment({.text = changed});
      const Text& tail = virtual_->tail();
      if (const std::size_t i = tail.rfind(U",)"); i != Text::npos) {
        const Text after = tail.substr(i + 1);
        virtual_->cutTail(static_cast<std::int64_t>(tail.size() - i));
        virtual_->append(after);
      }
      debug("Normalized comma-before-close-paren in segment (from=" + chars(old) + ", to=" + chars(changed) + ")");
    }
  }
  if (segments_.empty()) return;
  auto* last = std::get_if<TextSegment>(&segments_.back());
  if (!last || (*last)->text.empty() || (*last)->text.back() != U',') return;
  const Text old = (*last)->text;
  const Text shortened = old.substr(0, old.size() - 1);
  if (shortened.empty()) {
    segments_.pop_back();
  } else {
    segments_.back() = TextSegment({.text = shortened});
  }
  if (!virtual_->tail().empty() && virtual_->tail().back() == U',') virtual_->cutTail(1);
  debug("Stripped trailing comma before closing bracket (nextText=" + chars(nextText) + ", from=" + chars(old) +
        ", to=" + chars(shortened) + ")");
}

Text InjectionPlanner::recaseAfterCommandStrip(TextView before, TextView remainder) const {
  if (remainder.empty()) return Text(remainder);
  Text result = deps_.transcript.rules().recaseChunk(remainder, before);
  if (result != remainder) {
    debug("Re-casing after command strip (verbatim=" + flag(deps_.transcript.verbatim()) + "): " +
          chars(remainder) + " \u2192 " + chars(result));
  }
  return result;
}

void InjectionPlanner::applyCrossChunkDeletion(const VoiceCommandDetection& detection) {
  const std::int64_t n = detection->lookbackDeleteCount;
  debug("Cross-chunk macro: notifying transcript processor of " + std::to_string(n) + " chars deleted");
  deps_.transcript.trackExternalDeletion(n);
  recordCrossChunkDeletion(deps_.editLog, detection);
  virtual_->cutTail(n);
}

void recordCrossChunkDeletion(TranscriptEditLog& editLog, const VoiceCommandDetection& detection) {
  if (detection->crossChunk && !detection->lookbackText.empty()) {
    editLog.recordDeletionBefore(toUtf8(detection->lookbackText));
  }
}

}  // namespace app
