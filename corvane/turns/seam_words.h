#pragma once
// The word shape and the closed-class word tables that the joins at a seam
// read. A word is a run of ASCII letters and digits, continued by groups of
// one joiner (an apostrophe, a right single quotation mark or a hyphen) and
// more letters and digits ("O'Neil", "45-year-old"); a full stop ends a
// word, and letters outside ASCII are not word characters. Title-case: the
// first character upper case and at least one lower-case letter ("With",
// "X-ray"; not "CT", "A", "I"). The tables are compared case-folded. Pure;
// any thread.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Title-case heads that continue the sentence.
inline constexpr std::array<std::u32string_view, 13> CONTINUATION_HEADS = {
    U"and", U"but", U"nor", U"or", U"per", U"plus", U"than", U"versus", U"vs", U"which", U"who", U"whom", U"whose"};
// Tail words that leave their sentence open.
inline constexpr std::array<std::u32string_view, 39> UNFINISHED_TAILS = {
    U"a",      U"although", U"an",   U"and",   U"as",     U"at",     U"because", U"but",     U"by",    U"for",
    U"from",   U"if",       U"in",   U"into",  U"nor",    U"of",     U"on",      U"or",      U"per",   U"plus",
    U"since",  U"than",     U"that", U"the",   U"though", U"to",     U"unless",  U"until",   U"versus", U"vs",
    U"when",   U"whereas",  U"whether", U"which", U"while", U"who",  U"whom",    U"whose",   U"with"};
// Heads that open a sentence after an unpunctuated tail on the same line.
inline constexpr std::array<std::u32string_view, 10> NEW_SENTENCE_HEADS = {
    U"additionally", U"furthermore", U"he", U"however", U"i", U"please", U"she", U"therefore", U"they", U"we"};

struct SeamWord {
  std::size_t start = 0;
  std::u32string_view text;
};

// The leftmost word of `text` and where it starts, if any.
std::optional<SeamWord> find_first_word(std::u32string_view text);
// The last word of `text`, or the empty text when it holds none.
std::u32string last_word(std::u32string_view text);
// The first word of `text`, or the empty text.
std::u32string first_word(std::u32string_view text);

bool is_title_case(std::u32string_view word);
// The first word of `text` is there and Title-case.
bool head_is_title_case(std::u32string_view text);

bool is_continuation_head(std::u32string_view word);
bool is_new_sentence_head(std::u32string_view word);
// In UNFINISHED_TAILS, "old", or ending in "-old" (an age such as
// "45-year-old"); the empty word is not.
bool is_unfinished_tail(std::u32string_view word);

}  // namespace corvane
