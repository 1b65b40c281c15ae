#pragma once
// How a dictated chunk is fitted to the text before the caret: its leading
// space, the case of its first letter, the punctuation at the seam and the
// spacing around punctuation, slashes and brackets inside it. The engine
// formatted the words already; these rules only fit them to what the field
// holds, which the engine does not see exactly. Every function here is a
// pure function of its arguments. Offsets are code points; no dictated or
// field text ever becomes part of a pattern.
#include <cstddef>
#include <optional>

#include "app/store/records/text.h"

namespace app {

// The rules shared with the re-casing after a voice command was cut out of
// a commit. Stateless: one constant instance serves every processor.
class ChunkRuleSet {
 public:
  static const ChunkRuleSet& shared();

  // The caret starts a sentence: nothing but white space before it, a line
  // break (then only spaces or tabs), a list marker, or a sentence
  // terminator as the last visible character.
  bool isSentenceStart(TextView before) const;
  // `text` without its leading spaces and tabs when `before` already ends
  // with one, or ends with a list marker and its space.
  Text stripLeadingSpaceAfterBreak(TextView text, TextView before) const;
  // Past spaces, tabs and periods, `text` begins with a line break.
  bool startsWithLineBreak(TextView text) const;
  // The first letter past opening quotes, brackets, periods and white space
  // raised, unless the word is a unit ("mg") or a TNM stage ("pT2N0").
  Text capitalizeFirstLetter(TextView text) const;
  Text recaseChunk(TextView text, TextView before) const;
};

// Characters of the rule set's lists.
bool isSeamPunctuation(char32_t c);
bool isSentenceTerminator(char32_t c);
// "and", "but" or "or", in any ASCII case.
bool isConjunction(TextView word);
// A letter or a number of any script ("[\p{L}\p{N}]").
bool isLetterOrNumberAt(TextView text, std::size_t index);
// The index of a text's first letter: past leading white space, quotes,
// opening brackets and periods; none when the character there is no letter.
std::optional<std::size_t> firstLetterIndex(TextView text);
// `before` ends at a line break, possibly followed by spaces or tabs.
bool endsAtLineBreak(TextView before);
// `text` holds two ASCII words on one line ("[A-Za-z].*\s+[A-Za-z]").
bool holdsTwoWords(TextView text);

// Like startsWithLineBreak, but skipping every white-space character other
// than CR and LF.
bool opensWithLineBreak(TextView text);

enum class LoweredWords { any, continuationOnly };
// The first ASCII word's first letter lowered, when the word has more than
// one letter and the rest is lower case already (acronyms and mixed case
// stay); with continuationOnly, only a continuation word ("the", "with").
Text lowerFirstWord(TextView text, LoweredWords words);
// The chunk continues a sentence of `before`, so its first word is lowered.
bool continuationNeedsLowerCase(TextView before, TextView chunk);
// "And", "But" or "Or" after a period that does not end an abbreviation,
// lowered.
Text lowerConjunctionAfterPeriod(TextView chunk, TextView before);
// A number that continues the one before the caret ("10:" then "30", a
// decimal "37." then "5"), so no space goes between them.
bool numericContinuation(TextView chunk, TextView before);
bool needsSpace(TextView chunk, TextView before);
Text dropPunctuationAfterOpenBracket(TextView chunk, TextView before);
// A sentence terminator before a closing bracket moves behind it (unless
// it ends a dotted abbreviation), a doubled one collapses, and a comma,
// semicolon or colon before a closing bracket goes.
Text moveBracketPunctuation(TextView text);
Text joinLeadingSlash(TextView text, TextView before);
// No space before punctuation (but at a line start), none around a slash
// or backslash between words, one space between words, one after a colon
// or semicolon before a letter.
Text tightenSpacing(TextView text);

}  // namespace app
