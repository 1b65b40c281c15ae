#pragma once
// The word tests of a turn's head at the seam with the text before it:
// which seam the hop must judge, the closed-class continuation words that
// are lowercased without the model, and the recasing of a head. Pure; any
// thread.
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace corvane {

inline constexpr std::string_view SEAM_OPEN_CLAUSE = "open_clause";
inline constexpr std::string_view SEAM_TITLE_HEAD_AFTER_CLAUSE_MARK = "title_head_after_clause_mark";

// Closed-class and common continuation words, sorted.
inline constexpr std::array<std::u32string_view, 145> CONTINUATION_FUNCTION_WORDS = {
    U"a", U"abnormal", U"about", U"across", U"acute", U"additional", U"after", U"against", U"also", U"although",
    U"among", U"an", U"and", U"are", U"around", U"as", U"at", U"be", U"because", U"been", U"before", U"being",
    U"between", U"bilateral", U"but", U"by", U"can", U"chronic", U"complains", U"continued", U"continuing", U"could",
    U"currently", U"decreased", U"denies", U"did", U"do", U"does", U"during", U"follow", U"followed", U"following",
    U"for", U"from", U"further", U"given", U"had", U"has", U"have", U"he", U"her", U"him", U"his", U"if", U"improved",
    U"improving", U"in", U"increased", U"intermittent", U"into", U"is", U"it", U"its", U"left", U"me", U"might",
    U"mild", U"moderate", U"must", U"my", U"near", U"need", U"needs", U"negative", U"no", U"nonsignificant", U"nor",
    U"normal", U"not", U"noted", U"notes", U"now", U"occasional", U"of", U"old", U"on", U"onto", U"or", U"our",
    U"over", U"per", U"persistent", U"positive", U"presents", U"prior", U"productive", U"recently", U"reports",
    U"resolved", U"reveals", U"right", U"severe", U"shall", U"she", U"should", U"shows", U"significant", U"so",
    U"stable", U"started", U"states", U"still", U"stopped", U"that", U"the", U"their", U"them", U"then", U"these",
    U"they", U"this", U"those", U"though", U"through", U"to", U"under", U"unless", U"unremarkable", U"until", U"upon",
    U"us", U"via", U"was", U"we", U"were", U"when", U"while", U"with", U"within", U"without", U"worsening", U"would",
    U"yet", U"you", U"your",
};
bool is_continuation_function_word(std::u32string_view word);

// The seam kind the hop must judge between `text_before` and the turn, or
// the empty text when the head is settled without it.
std::string_view classify_turn_seam(std::u32string_view text_before, std::u32string_view turn_text);
// The head lowercased when it is a Title-case continuation word the turn's
// lead leaves open; else the empty text.
std::u32string function_word_head(std::u32string_view turn_text);
// `text` with the first occurrence of its first word replaced by
// `new_head` (the same word in another letter case), and the positions at
// or past the old head's end shifted by the length difference.
std::pair<std::u32string, std::set<std::int64_t>> recase_head(std::u32string_view text,
                                                               const std::set<std::int64_t>& positions,
                                                               std::u32string_view new_head);

}  // namespace corvane
