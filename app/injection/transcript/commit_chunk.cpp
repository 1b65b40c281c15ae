// One dictated chunk fitted to the text before the caret: the seam's
// duplicate punctuation, the leading space, the case of the first word and
// the spacing inside the chunk. The decisions are taken on the chunk as it
// arrives and on the text before, in a fixed order, since each later step
// reads what the earlier ones made of the chunk.
#include <algorithm>

#include "app/core/logging/logging_service.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/injection/transcript/transcript_processor.h"
#include "base/regex.h"
#include "base/unicode.h"

namespace app {
namespace {

using base::Regex;

std::string flag(bool value) { return value ? "true" : "false"; }
// Log lines carry a text's length in code points in place of the text itself.
std::string chars(TextView text) { return std::to_string(text.size()) + " chars"; }

// Nothing but white space, with a line break among it.
bool isLineBreakOnly(TextView text) { return trimSpace(text).empty() && text.find(U'\n') != TextView::npos; }

// Also true for a character without case, so on its own it does not show that a letter was raised.
bool equalsOwnUpperCase(char32_t c) { return base::unicode::to_upper(TextView(&c, 1)) == TextView(&c, 1); }

// A replacement in mid-sentence takes the case of the sentence: an all-caps
// phrase is lowered whole ("THE PATIENT"), a single word only when it is
// not an acronym ("Patient", not "NSAID").
Text lowerReplacementStart(TextView chunk) {
  static const Regex nonLetters(U"[^A-Za-z]+");
  const TextView words = trimLeadingSpace(chunk);
  if (!words.empty()) {
    // Only letters are compared, so digits, spaces and hyphens do not stop a phrase from counting
    // as all caps.
    const Text letters = nonLetters.replace(words, U"");
    const auto upper = [](char32_t c) { return c >= U'A' && c <= U'Z'; };
    // At least two letters are needed, so a lone "I" does not count as an all-caps phrase.
    const bool shouted = letters.size() >= 2 && std::all_of(letters.begin(), letters.end(), upper);
    if (shouted && holdsTwoWords(words)) {
      // `words` has lost its leading white space, so the difference in size is exactly the prefix
      // to put back.
      Text lowered(chunk.substr(0, chunk.size() - words.size()));
      lowered += base::unicode::to_lower(words);
      return lowered;
    }
  }
  return lowerFirstWord(chunk, LoweredWords::any);
}

}  // namespace

QCoro::Task<ProcessedTranscript> TranscriptProcessor::processChunk(Text chunk, TextContext context,
                                                                   bool syncSliceMode, bool partOfReplacement) {
  // The coroutine owns `chunk` and `context` as value parameters, so the view passed on stays
  // valid for the call.
  co_return processCommitChunk(chunk, context, syncSliceMode, partOfReplacement);
}

// `chunk` stays as it arrived and is recorded as the original, while `r` carries the text being
// fitted. Each test below reads one or the other on purpose, so they are not interchangeable.
ProcessedTranscript TranscriptProcessor::processCommitChunk(TextView chunk, const TextContext& context,
                                                            bool syncSliceMode, bool partOfReplacement) {
  static const Regex nonSpace(kEcmaNonSpaceClass);
  static const Regex trailingPunctuation(U"(?<![.,!?;:])[.,!?;:]+\\z");
  static const Regex leadingSpacesAndTabs(U"^[ \\t]+");
  static const Regex asciiWord(U"[A-Za-z]+");
  const auto passedThrough = [chunk](TextView processed) {
    return ProcessedTranscript({.original = Text(chunk), .processed = Text(processed)});
  };
  // Must precede the seam test, which reads chunk.front().
  if (chunk.empty()) return passedThrough(chunk);
  // A bare line break gets no spacing or case rules, and returning here leaves
  // skipLeadingSpaceNext_ set for the next chunk.
  if (isLineBreakOnly(chunk)) {
    debug("Passing through newline chunk");
    return passedThrough(chunk);
  }

  const bool sessionContext = aligned_ && sessionContextApplies(context);
  const Text before = effectiveTextBefore(context, sessionContext);
  debug("Processing chunk: " + chars(chunk) + " (context before: " + chars(context->textBeforeCursor) +
        ", effective before: " + chars(before) + ", caret=" + std::to_string(context->caretPosition) +
        ", selection=" + flag(context->hasSelection) + ", selectionReplacement=" + flag(partOfReplacement) +
        ", sessionContext=" + flag(sessionContext) + ")");

  // Punctuation the field already ends with is not written twice.
  Text r(chunk);
  const TextView fieldSeam = withoutTrailingInvisibles(context->textBeforeCursor);
  // The field's own ending is preferred; the effective text is used only when nothing is left of
  // the field's.
  const TextView seam = fieldSeam.empty() ? TextView(before) : fieldSeam;
  if (!seam.empty()) {
    const char32_t last = seam.back();
    const char32_t first = chunk.front();
    if (last == first && isSeamPunctuation(last)) {
      // Exactly one mark is removed: after "Pain.", the chunk ". Then" becomes " Then".
      r = chunk.substr(1);
      debug("Stripped leading duplicate \"" + toUtf8(TextView(&first, 1)) + "\" (context already ends with it)");
    } else if (isSentenceTerminator(last) && first == U'.' && chunk.size() >= 2 &&
               chunk.find_first_not_of(U"\r\n", 1) == TextView::npos) {
      // Covers a different mark in the field: after "Really?", the chunk ".\n" becomes "\n", so no
      // period follows the question mark.
      r = chunk.substr(1);
      debug("Stripped restored period before newline (caret already ends with \"" + toUtf8(TextView(&last, 1)) +
            "\")");
    }
  }
  // The stripping above may have left only a break, which must not go through the rules below.
  if (isLineBreakOnly(r)) return ProcessedTranscript({.original = Text(chunk), .processed = r});

  const TextView after = context->textAfterCursor;
  // The search stops at the first line break, so text on later lines does not count. Without a
  // break the whole rest is tested.
  const bool textAfterOnSameLine = nonSpace.contains(after.substr(0, after.find_first_of(U"\r\n")));
  const TextView beforeTrimmed = trimTrailingSpace(before);
  // A colon counts here but not in isSentenceStart: a replacement after "Plan:" is neither lowered
  // nor raised.
  const bool textBeforeEndsSentence =
      beforeTrimmed.empty() || isSentenceTerminator(beforeTrimmed.back()) || beforeTrimmed.back() == U':';
  const bool hasSelection = context->hasSelection;
  const bool replacingSelection = hasSelection || partOfReplacement;
  const bool startsSentence = rules_->isSentenceStart(before) || opensWithLineBreak(r);

  // The text after the caret on its line keeps its own punctuation.
  if (replacingSelection && textAfterOnSameLine) trailingPunctuation.replace_in_place(r, U"");

  // The emptiness test also keeps the subtraction from wrapping.
  const bool endsWithWord = !beforeTrimmed.empty() && isLetterOrNumberAt(beforeTrimmed, beforeTrimmed.size() - 1);
  // Lowering needs a letter or number right before the selection, so a replacement after a comma
  // or an opening bracket keeps its case.
  if (!syncSliceMode && hasSelection && !startsSentence && !textBeforeEndsSentence && endsWithWord) {
    r = lowerReplacementStart(r);
  }

  const bool separatorSelection = hasSelection && context->selectionStartsWithSeparator;
  // The space around a replaced word is still in the field, so none is added. If the selection
  // began with a separator, that separator is replaced too and the ordinary space rules apply.
  const bool selectionGap = replacingSelection && !separatorSelection;
  if (hasSelection && !separatorSelection) r = Text(trimLeadingSpace(r));

  // Nothing stands before the caret, or white space does already, so a leading space in the chunk
  // would be one too many.
  const bool atLineBoundary =
      (context->caretPosition == 0 && before.empty()) || (!before.empty() && isEcmaSpace(before.back()));
  if (atLineBoundary) leadingSpacesAndTabs.replace_in_place(r, U"");

  const bool skipSpace = skipLeadingSpaceNext_;
  // Cleared even when another condition settles the space, so the request covers only the first
  // chunk that gets this far.
  skipLeadingSpaceNext_ = false;
  const bool spaceDecided = atLineBoundary || selectionGap || skipSpace;
  // The numeric test comes before needsSpace, which would otherwise split "10:" and "30".
  const bool suppressedNumericSpace = !spaceDecided && numericContinuation(r, before);
  // needsSpace reads the chunk as it arrived, so a duplicate mark cut from its front still counts
  // as attaching and brings no space.
  const bool addedSpace = !spaceDecided && !suppressedNumericSpace && needsSpace(chunk, before);
  if (addedSpace) r.insert(r.begin(), U' ');

  const auto firstWord = asciiWord.search(r);
  // After "Stable.", a chunk starting with "and" is treated as a continuation although the period
  // marks a sentence start.
  const bool conjunctionAfterPeriod =
      firstWord && isConjunction(firstWord->str()) && !beforeTrimmed.empty() && beforeTrimmed.back() == U'.';
  const bool shouldCapitalize = startsSentence && !conjunctionAfterPeriod;

  Text cased = rules_->recaseChunk(r, before);
  // The letter is located in each text separately, because recaseChunk may strip leading spaces
  // and shift it.
  const std::optional<std::size_t> letterBefore = firstLetterIndex(r);
  const std::optional<std::size_t> letterAfter = firstLetterIndex(cased);
  // Reports a change that really happened: the letter must differ from before and be upper case
  // now, so a chunk that arrived capitalized does not count.
  const bool capitalized = shouldCapitalize && letterBefore && letterAfter && r[*letterBefore] != cased[*letterAfter] &&
                           equalsOwnUpperCase(cased[*letterAfter]);

  // Replacements are left out here; the case of a selected text's replacement was settled above,
  // before the space was decided.
  const bool decapitalizedContinuation = !syncSliceMode && !replacingSelection && !shouldCapitalize &&
                                         !opensWithLineBreak(cased) && continuationNeedsLowerCase(before, cased);
  if (decapitalizedContinuation) cased = lowerFirstWord(cased, LoweredWords::continuationOnly);
  // Must follow recaseChunk, which sees only a sentence start after the period and raises the
  // conjunction as well.
  if (!syncSliceMode && !replacingSelection) cased = lowerConjunctionAfterPeriod(cased, before);

  // The calls run from the inside out: marks after an open bracket, marks before a closing one,
  // the leading slash, then spacing over the result.
  Text text = tightenSpacing(
      joinLeadingSlash(moveBracketPunctuation(dropPunctuationAfterOpenBracket(cased, before)), before));
  debug("Spacing/cap decisions: atLineBoundary=" + flag(atLineBoundary) + ", replacingSelection=" +
        flag(replacingSelection) + " (hasSelection=" + flag(hasSelection) + ", partOfReplacement=" +
        flag(partOfReplacement) + "), needsSpace=" + flag(addedSpace) + ", suppressedNumericContinuationSpace=" +
        flag(suppressedNumericSpace) + ", shouldCapitalize=" + flag(shouldCapitalize) +
        ", decapitalizedContinuation=" + flag(decapitalizedContinuation) + ", textAfterOnSameLine=" +
        flag(textAfterOnSameLine) + ", textBeforeEndsSentence=" + flag(textBeforeEndsSentence) +
        ", endsWithWord=" + flag(endsWithWord));

  // Applied last, so it overrides any lowering above, while `capitalized` still reports the
  // earlier decision.
  if (allCaps_) text = base::unicode::to_upper(text);
  debug("Processed: " + chars(chunk) + " -> " + chars(text) + " (space: " + flag(addedSpace) + ", cap: " +
        flag(capitalized) + ", allCaps: " + flag(allCaps_) + ")");
  // `text` is moved from here, so the log line that reads its size has to stay above.
  return ProcessedTranscript({.original = Text(chunk),
                              .processed = std::move(text),
                              .addedSpace = addedSpace,
                              .suppressedNumericSpace = suppressedNumericSpace,
                              .capitalized = capitalized});
}

}  // namespace app
