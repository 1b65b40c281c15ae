/*
 * Decides how a dictated chunk meets the text before the caret: whether a space goes between them,
 * whether the first letter is raised or lowered, and which punctuation moves or goes. Each rule
 * returns a decision or a new text and keeps nothing between calls but patterns and word lists
 * built on first use. recaseChunk chains the ChunkRuleSet rules, stripping leading space before it
 * tests for a sentence start and raises the letter. The other rules stand alone, and their order
 * is left to the caller. Word lists are matched in ASCII lower case, while the tests for a letter
 * or number cover every script.
 */
#include "app/injection/transcript/chunk_rules.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "app/injection/transcript/ecma_text.h"
#include "base/regex.h"
#include "base/unicode.h"

namespace app {
namespace {

using base::Regex;

// Several patterns below end in a run anchored at the end ("[ \t]+$"). A
// plain search tries every start inside a long run and scans the rest of
// it each time; a look-behind that refuses a start inside the run finds
// the same first match in one pass.

const Regex& listMarkerAtEnd() {
  // Accepts an indented hyphen or bullet, or digits followed by a period or parenthesis, as in "\n
  // 2) ". The space after the marker is optional.
  static const Regex pattern(U"(?:^|\\n)[ \\t]*(?:[-\u2022]|[0-9]+[.)])[ \\t]*\\z");
  return pattern;
}

const Regex& listMarkerAndSpaceAtEnd() {
  // Differs from the pattern above by its last "+": "1. " matches and "1." does not, so a marker
  // without its own space does not cost the chunk its leading one.
  static const Regex pattern(U"(?:^|\\n)[ \\t]*(?:[-\u2022]|[0-9]+[.)])[ \\t]+\\z");
  return pattern;
}

const Regex& tnmStagePrefix() {
  // The match must run through N and its value, so "pT2N0" and "cT1a, cN1" count while "T2" alone
  // does not. It is case-sensitive, which keeps ordinary words from matching.
  static const Regex pattern(
      U"^(?:yc|yp|rc|rp|c|p|r)T(?:is|X|[0-4])(?:mi|[a-d])?[ ,]*(?:yc|yp|rc|rp|c|p|r)?N(?:X|[0-3])");
  return pattern;
}

const Regex& leadingSpacesAndTabs() {
  static const Regex pattern(U"^[ \\t]+");
  return pattern;
}

// `text` without its trailing spaces and tabs ("[ \t]+$" removed).
TextView withoutTrailingSpacesAndTabs(TextView text) {
  static const Regex pattern(U"(?<![ \\t])[ \\t]+\\z");
  const auto run = pattern.search(text);
  // The result is a view into `text`, so it must not outlive it.
  return run ? text.substr(0, run->start()) : text;
}

// A pattern anchored at the end whose matches are at most `longest`
// characters long needs to be tried only on the text's last characters
// (its look-behind still sees the ones before).
bool endsWithMatch(const Regex& pattern, TextView text, std::size_t longest) {
  // The size is unsigned, so a text shorter than `longest` is searched from 0 instead of from a
  // wrapped difference.
  return pattern.search(text, text.size() > longest ? text.size() - longest : 0).has_value();
}

// A list marker's match can only start at the text's last line feed (or at
// its start when it has none), since the rest of it holds no line feed.
bool endsWithListMarker(const Regex& pattern, TextView text) {
  const std::size_t lastLineFeed = text.rfind(U'\n');
  // The match starts on the line feed, not after it, because the patterns consume it through
  // "(?:^|\n)".
  return pattern.match_at(text, lastLineFeed == TextView::npos ? 0 : lastLineFeed).has_value();
}

const Regex& asciiWordAtStart() {
  static const Regex pattern(U"^[A-Za-z]+");
  return pattern;
}

// Entries are lower case and leave out the period, because lowerConjunctionAfterPeriod captures
// the word without it and lowers it before the lookup.
constexpr std::array<std::u32string_view, 13> kAbbreviations = {
    U"dr", U"mr", U"mrs", U"ms", U"pt", U"jr", U"sr", U"st", U"vs", U"vol", U"fig", U"eq", U"approx"};

// Keep the count in step with the list: a count left too large compiles and adds empty entries.
constexpr std::array<std::u32string_view, 20> kUnitWords = {
    U"ph",   U"dl",   U"ng", U"iu", U"hpf", U"lpf", U"mg",  U"mcg", U"ml", U"meq",
    U"mmol", U"mmhg", U"kg", U"cm", U"mm",  U"bpm", U"lbs", U"lb",  U"oz", U"ft"};

constexpr std::array<std::u32string_view, 3> kConjunctions = {U"and", U"but", U"or"};

const std::unordered_set<std::u32string_view>& continuationWords() {
  // Keys must be lower case, since lowerFirstWord lowers a word before looking it up. A word
  // missing here keeps its capital in mid-sentence: "With" is lowered, "Smith" is not. The views
  // point at string literals, so they stay valid for the whole run.
  static const std::unordered_set<std::u32string_view> words = {
      U"a", U"an", U"the", U"this", U"that", U"these", U"those", U"with", U"without", U"for", U"of", U"to", U"in",
      U"on", U"at", U"by", U"from", U"into", U"onto", U"upon", U"about", U"after", U"before", U"during", U"through",
      U"over", U"under", U"between", U"among", U"against", U"within", U"across", U"around", U"near", U"per", U"via",
      U"and", U"but", U"or", U"nor", U"yet", U"so", U"if", U"when", U"while", U"as", U"because", U"although",
      U"though", U"unless", U"until", U"he", U"she", U"it", U"they", U"we", U"you", U"his", U"her", U"their", U"our",
      U"my", U"your", U"its", U"him", U"them", U"us", U"me", U"is", U"are", U"was", U"were", U"be", U"been", U"being",
      U"has", U"have", U"had", U"do", U"does", U"did", U"would", U"can", U"could", U"should", U"might", U"must",
      U"shall", U"need", U"needs", U"productive", U"mild", U"moderate", U"severe", U"acute", U"chronic", U"positive",
      U"negative", U"normal", U"abnormal", U"bilateral", U"left", U"right", U"denies", U"reports", U"notes", U"shows",
      U"reveals", U"presents", U"complains", U"states", U"no", U"not", U"also", U"still", U"then", U"now",
      U"currently", U"recently", U"occasional", U"intermittent", U"persistent", U"worsening", U"improving", U"stable",
      U"old", U"prior", U"further", U"additional", U"continued", U"continuing", U"follow", U"followed", U"following",
      U"noted", U"given", U"started", U"stopped", U"increased", U"decreased", U"improved", U"resolved",
      U"unremarkable", U"significant", U"nonsignificant",
  };
  return words;
}

template <std::size_t N>
bool listed(const std::array<std::u32string_view, N>& list, TextView word) {
  // The comparison is exact, so callers lower the word first.
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool isAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool isAsciiLower(char32_t c) { return c >= U'a' && c <= U'z'; }
char32_t asciiLower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c; }

Text asciiLower(TextView word) {
  Text lowered(word);
  for (char32_t& c : lowered) c = asciiLower(c);
  return lowered;
}

bool isLetterAt(TextView text, std::size_t index) {
  static const Regex letter(U"[\\p{L}]");
  // The bounds test comes first, so an index equal to the size gives false. firstLetterIndex
  // relies on this when the opening run fills the whole text.
  return index < text.size() && letter.match_at(text, index, index + 1).has_value();
}

// Also true for a character without case. capitalizeFirstLetter uses it to leave a letter alone
// that is a capital already.
bool equalsOwnLowerCase(char32_t c) { return base::unicode::to_lower(TextView(&c, 1)) == TextView(&c, 1); }

// What capitalisation skips before the first letter: white space, quotes,
// opening brackets and periods.
bool isOpeningRunChar(char32_t c) {
  // Only straight quotes are listed, so a chunk that opens with a curly quote has no first letter
  // and keeps its case.
  switch (c) {
    case U'"':
    case U'\'':
    case U'(':
    case U'[':
    case U'{':
    case U'.':
    case U'\n':
    case U'\r':
    case U' ':
    case U'\t':
      return true;
    default:
      return false;
  }
}

std::size_t lineBreakScanStop(TextView text, bool skipAllSpace) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = text[i];
    // CR and LF are kept out of the skipped white space because they are what the callers look
    // for. Periods are skipped, so ".\n" still opens with a line break.
    const bool skipped = c == U'.' || (skipAllSpace ? isEcmaSpace(c) && c != U'\r' && c != U'\n'
                                                    : c == U' ' || c == U'\t');
    if (!skipped) break;
    ++i;
  }
  // This equals the size when everything was skipped, so callers compare it with the size before
  // they read the character.
  return i;
}

}  // namespace

const ChunkRuleSet& ChunkRuleSet::shared() {
  static const ChunkRuleSet rules;
  return rules;
}

bool isSeamPunctuation(char32_t c) {
  return c == U',' || c == U'.' || c == U'!' || c == U'?' || c == U';' || c == U':';
}

bool isSentenceTerminator(char32_t c) { return c == U'.' || c == U'!' || c == U'?'; }

bool isConjunction(TextView word) { return listed(kConjunctions, asciiLower(word)); }

bool isLetterOrNumberAt(TextView text, std::size_t index) {
  static const Regex letterOrNumber(U"[\\p{L}\\p{N}]");
  return index < text.size() && letterOrNumber.match_at(text, index, index + 1).has_value();
}

std::optional<std::size_t> firstLetterIndex(TextView text) {
  // The opening run includes the leading white space it starts with.
  std::size_t i = 0;
  while (i < text.size() && isOpeningRunChar(text[i])) ++i;
  // The search does not go on past another character: "(5 mg" stops at "5" and gives none, so the
  // unit behind the number is not taken for the first word.
  if (!isLetterAt(text, i)) return std::nullopt;
  return i;
}

bool endsAtLineBreak(TextView before) {
  static const Regex pattern(U"[\\r\\n][ \\t]*\\z");
  return pattern.contains(before);
}

bool holdsTwoWords(TextView text) {
  // The matches of "[A-Za-z].*\s+[A-Za-z]" (ECMAScript's dot), tried from
  // each line's first letter only and with the white space taken from the
  // start of its run: a later start on the same line, or a later start
  // inside the run, finds nothing the earlier one does not, and trying them
  // all would rescan a long line once per letter.
  static const Regex pattern(patternOf({U"(?:^|[\\n\\r\\x{2028}\\x{2029}])[^A-Za-z\\n\\r\\x{2028}\\x{2029}]*+[A-Za-z]",
                                        kEcmaLineChar, U"*(?<!", kEcmaSpaceClass, U")", kEcmaSpaceClass,
                                        U"+[A-Za-z]"}));
  return pattern.contains(text);
}

bool ChunkRuleSet::isSentenceStart(TextView before) const {
  // This test must come first: it ensures that the last line finds a visible character for back().
  if (trimSpace(before).empty()) return true;
  if (endsAtLineBreak(before)) return true;
  if (endsWithListMarker(listMarkerAtEnd(), before)) return true;
  // A colon does not count, so a chunk after "Plan:" keeps the case it came with.
  return isSentenceTerminator(trimTrailingSpace(before).back());
}

Text ChunkRuleSet::stripLeadingSpaceAfterBreak(TextView text, TextView before) const {
  const auto spaceOrTab = [](char32_t c) { return c == U' ' || c == U'\t'; };
  // Both sides of the seam bring a space: "10 " followed by " mg" would leave two, so the chunk
  // gives up its own.
  const bool doubled = !text.empty() && spaceOrTab(text.front()) && !before.empty() && spaceOrTab(before.back());
  if (doubled || endsWithListMarker(listMarkerAndSpaceAtEnd(), before)) {
    return leadingSpacesAndTabs().replace(text, U"", 1);
  }
  return Text(text);
}

bool ChunkRuleSet::startsWithLineBreak(TextView text) const {
  // With false only periods, spaces and tabs are passed, so a no-break space before the break ends
  // this scan but not the one in opensWithLineBreak.
  const std::size_t i = lineBreakScanStop(text, false);
  return i < text.size() && (text[i] == U'\n' || text[i] == U'\r');
}

bool opensWithLineBreak(TextView text) {
  const std::size_t i = lineBreakScanStop(text, true);
  return i < text.size() && (text[i] == U'\n' || text[i] == U'\r');
}

Text ChunkRuleSet::capitalizeFirstLetter(TextView text) const {
  const std::optional<std::size_t> index = firstLetterIndex(text);
  // Leaves early when there is no letter to raise or it is raised already.
  if (!index || !equalsOwnLowerCase(text[*index])) return Text(text);
  const TextView rest = text.substr(*index);
  if (const auto word = asciiWordAtStart().match_at(rest)) {
    // The whole ASCII word must be a unit: "mg" stays, while "mild" is raised.
    if (listed(kUnitWords, asciiLower(word->str()))) return Text(text);
  }
  // The unit test does not cover stages: the first word of "pT2N0" is "pT", which is in no list,
  // and raising its "p" would change the stage's notation.
  if (tnmStagePrefix().match_at(rest)) return Text(text);
  // The raised letter comes back as a text, so the result is joined from three parts and nothing
  // is assumed about that text's length.
  Text raised(text.substr(0, *index));
  raised += base::unicode::to_upper(text.substr(*index, 1));
  raised += text.substr(*index + 1);
  return raised;
}

Text ChunkRuleSet::recaseChunk(TextView text, TextView before) const {
  // Stripping comes first so that the line-break test and the capital see the text that will be
  // kept.
  Text stripped = stripLeadingSpaceAfterBreak(text, before);
  // A break brought by the chunk itself is enough: after "Stable", "\nplan" becomes "\nPlan".
  if (isSentenceStart(before) || startsWithLineBreak(stripped)) return capitalizeFirstLetter(stripped);
  return stripped;
}

Text lowerFirstWord(TextView text, LoweredWords words) {
  // Digits, spaces and punctuation are passed over, so with `any` " 5 Tablets" becomes " 5
  // tablets".
  const auto first = std::find_if(text.begin(), text.end(), isAsciiLetter);
  if (first == text.end()) return Text(text);
  const auto runEnd = std::find_if_not(first, text.end(), isAsciiLetter);
  // `first` may be dereferenced because the end was ruled out above.
  const TextView run(&*first, static_cast<std::size_t>(runEnd - first));
  // A one-letter word such as "I" keeps its capital.
  if (run.size() == 1 || isAsciiLower(run.front())) return Text(text);
  // A second capital marks an acronym or mixed case, so "NSAID" and "McDonald" stay.
  if (!std::all_of(run.begin() + 1, run.end(), isAsciiLower)) return Text(text);
  if (words == LoweredWords::continuationOnly && !continuationWords().contains(asciiLower(run))) return Text(text);
  Text lowered(text);
  // One code point replaces another, so the index found in `text` holds in the copy.
  lowered[static_cast<std::size_t>(first - text.begin())] = asciiLower(run.front());
  return lowered;
}

bool continuationNeedsLowerCase(TextView before, TextView chunk) {
  static const Regex terminatorOrWordChar(U"[.!?\\p{L}\\p{N}]");
  // A break on either side of the seam starts a new line, and a blank chunk has no word to lower.
  if (trimSpace(chunk).empty() || endsAtLineBreak(before) || opensWithLineBreak(chunk)) return false;
  // A terminator ahead of the chunk's first letter or number ends the earlier sentence, so in ".
  // Then" the word begins a new one.
  if (const auto first = terminatorOrWordChar.search(chunk); first && isSentenceTerminator(chunk[first->start()])) {
    return false;
  }
  const TextView trimmed = trimTrailingSpace(before);
  if (trimmed.empty()) return false;
  const char32_t last = trimmed.back();
  // A colon blocks lowering as well, though isSentenceStart does not treat it as a sentence's end.
  return !isSentenceTerminator(last) && last != U':';
}

Text lowerConjunctionAfterPeriod(TextView chunk, TextView before) {
  static const Regex wordBeforePeriod(U"(?<![A-Za-z])([A-Za-z]+)\\.\\z");
  // The look-ahead demands the end of the word, so "Order" is not read as "Or". dot_all lets the
  // last group run across line breaks; without it a chunk of several lines would not match.
  static const Regex leadingConjunction(patternOf({U"^(", kEcmaSpaceClass, U"*)(And|But|Or)(?![A-Za-z0-9_])(.*)\\z"}),
                                        base::RegexFlags::dot_all);
  const TextView trimmed = trimTrailingSpace(before);
  if (trimmed.empty() || trimmed.back() != U'.') return Text(chunk);
  // After "vs." or "Dr." the period belongs to the abbreviation, so the chunk is returned as it
  // is.
  if (const auto word = wordBeforePeriod.search(trimmed); word && listed(kAbbreviations, asciiLower(word->str(1)))) {
    return Text(chunk);
  }
  const auto conjunction = leadingConjunction.match_at(chunk);
  if (!conjunction) return Text(chunk);
  // The leading white space and the rest are copied unchanged around the lowered word: " But
  // improving" becomes " but improving".
  Text lowered(conjunction->str(1));
  lowered += asciiLower(conjunction->str(2));
  lowered += conjunction->str(3);
  return lowered;
}

bool numericContinuation(TextView chunk, TextView before) {
  static const Regex digitsColonAtEnd(U"(?<![0-9])[0-9]+:\\z");
  static const Regex digitsPeriodAtEnd(U"(?<![0-9])[0-9]+\\.\\z");
  const TextView lead = trimLeadingSpace(chunk);
  // The emptiness test guards front(). Only the digits 0 to 9 count.
  if (lead.empty() || lead.front() < U'0' || lead.front() > U'9') return false;
  const TextView stripped = withoutTrailingSpacesAndTabs(before);
  if (digitsColonAtEnd.contains(stripped)) return true;
  const auto number = digitsPeriodAtEnd.search(stripped);
  if (!number) return false;
  const std::size_t numberStart = number->start();
  // A number at index 0 has nothing before it, and subtracting one would wrap and search the whole
  // text.
  const std::size_t lineBreak = numberStart == 0 ? TextView::npos : stripped.find_last_of(U"\r\n", numberStart - 1);
  const std::size_t lineStart = lineBreak == TextView::npos ? 0 : lineBreak + 1;
  // A number that begins its line is a list number ("2." then "5 tablets").
  return !trimSpace(stripped.substr(lineStart, numberStart - lineStart)).empty();
}

bool needsSpace(TextView chunk, TextView before) {
  static const Regex openerAtEnd(U"[(\\[{/\\-\\x{2014}]\\z");
  // A straight quote counts as opening only at the start or after white space or an opening
  // bracket. A quote that follows a word or digit is taken as closing and gets its space.
  static const Regex openingQuoteAtEnd(patternOf({U"(?:^|[", kEcmaSpaceChars, U"(\\[{])[\"']\\z"}));
  static const Regex leadingSpace(patternOf({U"^", kEcmaSpaceClass}));
  static const Regex attachingStart(U"^[.,!?:'\")\\]}/%\u00b0]");
  if (before.empty() || isEcmaSpace(before.back())) return false;
  // The last argument must cover the longest match: 1 for the opener, 2 for the quote with the
  // character before it. Raise it if a pattern grows.
  if (endsWithMatch(openerAtEnd, before, 1) || endsWithMatch(openingQuoteAtEnd, before, 2)) return false;
  if (leadingSpace.match_at(chunk)) return false;
  if (!chunk.empty() && attachingStart.match_at(chunk)) return false;
  return true;
}

Text dropPunctuationAfterOpenBracket(TextView chunk, TextView before) {
  static const Regex openBracketAtEnd(patternOf({U"[(\\[{]", kEcmaSpaceClass, U"*\\z"}));
  // The marks must be the chunk's first characters: after "(", the chunk ", left" becomes "left",
  // while one that starts with a space is kept.
  static const Regex leadingPunctuation(patternOf({U"^[,;:.!?]+", kEcmaSpaceClass, U"*"}));
  if (chunk.empty() || before.empty() || !openBracketAtEnd.contains(trimTrailingSpace(before))) return Text(chunk);
  return leadingPunctuation.replace(chunk, U"", 1);
}

Text moveBracketPunctuation(TextView text) {
  // The look-behind spares dotted abbreviations such as "e.g.)". The closing "\1" asks for the
  // same mark on both sides of the bracket.
  static const Regex doubledTerminator(patternOf({U"(?<![A-Za-z]\\.[A-Za-z])([.!?])", kEcmaSpaceClass,
                                                   U"*([)\\]}])", kEcmaSpaceClass, U"*\\1"}));
  static const Regex terminator(
      patternOf({U"(?<![A-Za-z]\\.[A-Za-z])([.!?])", kEcmaSpaceClass, U"*([)\\]}])"}));
  static const Regex pause(patternOf({U"[,;:]", kEcmaSpaceClass, U"*([)\\]}])"}));
  Text moved(text);
  if (moved.empty()) return moved;
  // This must run before the single form, which would turn "below.)." into "below)..", while here
  // it becomes "below).".
  doubledTerminator.replace_in_place(moved, U"\\2\\1");
  terminator.replace_in_place(moved, U"\\2\\1");
  pause.replace_in_place(moved, U"\\1");
  return moved;
}

Text joinLeadingSlash(TextView text, TextView before) {
  static const Regex wordOrCloserAtEnd(U"[A-Za-z0-9)\\]}]\\z");
  static const Regex spacedLeadingSlash(U"^[ \\t]*/[ \\t]*(?=[A-Za-z0-9]|\\z)");
  static const Regex slashThenSpace(U"^/[ \\t]+(?=[A-Za-z0-9])");
  if (text.empty()) return Text(text);
  // Trailing spaces of `before` are ignored for the test only; this function cannot remove them
  // from the field.
  const TextView stripped = withoutTrailingSpacesAndTabs(before);
  if (stripped.empty() || !endsWithMatch(wordOrCloserAtEnd, stripped, 1)) return Text(text);
  // After "right", the chunk " / left" becomes "/left". A slash on its own is accepted too,
  // through the end-of-text branch.
  const Text joined = spacedLeadingSlash.replace(text, U"/", 1);
  return slashThenSpace.replace(joined, U"/", 1);
}

Text tightenSpacing(TextView text) {
  // "(?<![\r\n])[ \t]+([,.;:!?])": a run of spaces starts a match at its
  // first character, or at its second when a line break comes before it.
  // Spelled with those two starts only, so a long run is not rescanned from
  // each of its characters.
  static const Regex spaceBeforePunctuation(U"(?:(?<![\\r\\n \\t])|(?<=[\\r\\n][ \\t]))[ \\t]+([,.;:!?])");
  // The characters on both sides are only looked at, not consumed, so "a / b / c" is tightened at
  // each slash. A slash that opens the chunk has nothing before it here and is left to
  // joinLeadingSlash.
  static const Regex spacedSlash(U"(?<=[A-Za-z0-9])[ \\t]*/[ \\t]*(?=[A-Za-z0-9]|\\z)");
  static const Regex spacedBackslash(U"(?<=[A-Za-z0-9])[ \\t]*\\\\[ \\t]*(?=[A-Za-z0-9]|\\z)");
  // Non-space is required on both sides, so runs at either end of the chunk are not shortened
  // here.
  static const Regex spaceRun(
      patternOf({U"(?<=", kEcmaNonSpaceClass, U")[ \\t]{2,}(?=", kEcmaNonSpaceClass, U")"}));
  // Only a letter after the colon brings a space, so "10:30" stays whole while "Plan:rest" becomes
  // "Plan: rest".
  static const Regex colonBeforeLetter(U":(?![ \\t\\n\\r])(?=[A-Za-z])");
  static const Regex semicolonBeforeLetter(U";(?![ \\t\\n\\r])(?=[A-Za-z])");
  Text tightened(text);
  if (tightened.empty()) return tightened;
  // Runs before the colon and semicolon rules, so "a :b" first becomes "a:b" and then "a: b".
  spaceBeforePunctuation.replace_in_place(tightened, U"\\1");
  spacedSlash.replace_in_place(tightened, U"/");
  // A backslash in the replacement introduces a group number, so a literal one is written doubled.
  spacedBackslash.replace_in_place(tightened, U"\\\\");
  spaceRun.replace_in_place(tightened, U" ");
  colonBeforeLetter.replace_in_place(tightened, U": ");
  semicolonBeforeLetter.replace_in_place(tightened, U"; ");
  return tightened;
}

}  // namespace app
