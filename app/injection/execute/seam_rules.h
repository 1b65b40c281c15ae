#pragma once
// The rules for the seam between a piece of dictated text and what already
// stands in the field round the caret. Text is written in pieces (the text
// before a spoken command, the mark itself, the text after it, the next
// commit), and each seam can give a doubled mark, a space before a comma, a
// missing space before "(", spaces round a slash or a stray comma before a
// closing bracket. Right before a piece is written the rules look at the
// live field: some change the piece, some edit the live text next to the
// caret. Plan execution and the text-only fast path run them.
//
// Seam marks are . , ! ? ; : and sentence marks . ! ?. A rule that needs a
// read and was given none reads the whole field; without a read, or when
// the read does not cover the caret, it does nothing. Every live edit goes
// through the unconfirmed-write check (an unconfirmed edit aborts the
// injection) and is reported to the transcript processor. Log lines carry
// lengths, offsets, flags and marks, never field or dictated text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/store/records/focused_text_records.h"
#include "app/store/records/placeholder_records.h"

namespace app {

class InjectionOperations;

// What seam preparation made of a text.
struct SeamPreparation {
  // Live characters the rules deleted before the caret.
  std::int64_t deletedCount = 0;
  // The rules edited the live text: every earlier read is stale.
  bool liveChanged = false;
  // What to write; may be empty.
  Text text;
  bool operator==(const SeamPreparation&) const = default;
};

enum class PunctuationAction {
  // Type the mark.
  insert,
  // The same mark already stands before the caret.
  skip,
  // The mark before the caret was replaced by this one.
  replace,
};
std::string_view punctuationActionName(PunctuationAction action);

// A character of the field for a log line: marks, brackets and white space
// as they are (escaped), a word character or anything else by its kind, so
// that no field text reaches the log.
std::string seamCharLabel(char32_t c);
// The marks the seam rules attach, replace or skip: . , ! ? ; :
bool isSeamMark(char32_t c);

struct PunctuationDecision {
  PunctuationAction action = PunctuationAction::insert;
  // The live character found before the caret, if any.
  std::optional<char32_t> lastChar;
  bool operator==(const PunctuationDecision&) const = default;
};

class SeamRules {
 public:
  struct Dependencies {
    InjectionOperations& operations;
    // The macro the placeholder side tracks in the field, if any.
    std::function<std::optional<PlaceholderSession>()> trackedMacro = [] {
      return std::optional<PlaceholderSession>();
    };
  };

  explicit SeamRules(Dependencies deps);

  // All rules for a text about to be written at the caret, in their order.
  QCoro::Task<SeamPreparation> prepareSeamText(Text text, std::optional<FocusedTextInfo> read);
  // Before a spoken "(", "[" or "{": a space after a live word. Whether one
  // was typed.
  QCoro::Task<bool> insertSpaceBeforeOpeningBracket(Text replacement, std::optional<FocusedTextInfo> read);
  // Before a text starting with a closing bracket: a live "," or ";" right
  // before the caret goes. Characters deleted (0 or 1).
  QCoro::Task<std::int64_t> deleteSeparatorBeforeClosingBracket(Text text, std::optional<FocusedTextInfo> read);
  // Whether a spoken mark is typed, already stands, or replaces the mark
  // before the caret.
  QCoro::Task<PunctuationDecision> decidePunctuation(Text replacement, std::optional<FocusedTextInfo> read);
  // Widens the selection over a space right before it, so that the next
  // write (attaching punctuation) replaces it.
  QCoro::Task<> removeSpaceBeforePunctuation(std::optional<FocusedTextInfo> read);

  // The rules below that may read the field share one read with their
  // caller: a rule that reads leaves its read in `read`.

  // The text's rules against the live field: a duplicate mark before the
  // same live mark, a sentence mark before an attached suffix, a leading
  // slash, then the seam spacing.
  QCoro::Task<Text> normalizeSeamText(Text text, std::optional<FocusedTextInfo>& read);
  // No spaces before a seam mark (unless at a line start), none round a
  // slash between words, one space for a run inside the text.
  static Text normalizeSeamSpacing(TextView text);

  // The rules of normalizeSeamText and prepareSeamText one by one, over a
  // read that was taken (none: the rule does nothing).
  Text stripDuplicatePunctuationBeforeSuffix(Text text, const std::optional<FocusedTextInfo>& read) const;
  Text stripSentencePunctuationBeforeSuffix(Text text, const std::optional<FocusedTextInfo>& read) const;
  Text normalizeLeadingSlash(Text text, const std::optional<FocusedTextInfo>& read) const;
  Text appendTrailingSpaceBeforeWord(Text text, const std::optional<FocusedTextInfo>& read) const;
  QCoro::Task<std::int64_t> deleteLiveWhitespaceBeforeJoiner(const Text& text, std::optional<FocusedTextInfo>& read);
  QCoro::Task<Text> applyLeadingWhitespacePolicy(Text text, std::optional<FocusedTextInfo>& read);

 private:
  // The closing-bracket rule over a shared read.
  QCoro::Task<std::int64_t> deleteSeparatorShared(const Text& text, std::optional<FocusedTextInfo>& read);
  QCoro::Task<> readIfNone(std::optional<FocusedTextInfo>& read);
  // Selects [start, end) and types `replacement` over it; false when either
  // call failed.
  QCoro::Task<bool> replaceLiveRange(std::int64_t start, std::int64_t end, Text replacement);
  bool coversActivePlaceholder(const FocusedTextInfo& read) const;
  void debug(const std::string& message) const;

  Dependencies deps_;
};

}  // namespace app
