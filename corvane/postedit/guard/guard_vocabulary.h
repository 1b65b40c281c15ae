#pragma once
// The output guard's shared vocabulary: its log channel, limits, word sets
// and compiled patterns, read by name by every stage of the guard.
//
// Patterns follow one convention: white space is the engine's set
// (base::kWhitespaceClass), a word character is a Unicode letter, a Unicode
// number or the underscore, a digit is a Unicode decimal digit, and a word
// boundary is the edge between a word character and anything else (or the
// text's edge). Explicit ranges such as [A-Za-z] are ASCII only. Where two
// quantifiers meet over white space the first is possessive, which keeps
// every match the same and the matching linear on model text.
//
// Each pattern is compiled once, on first use, and read-only afterwards, so
// it may be matched from any thread.
#include <array>
#include <cstdint>
#include <string_view>

#include "base/log.h"
#include "base/regex.h"
#include "corvane/format/rules/text_tables.h"

namespace corvane::guard {

// The channel of every guard line.
const base::log::Logger& guard_logger();

// Rewrite limits of the wording guards.
inline constexpr std::int64_t MAX_ADDED_TOKENS = 3;
inline constexpr std::int64_t MAX_REMOVED_TOKENS = 2;
inline constexpr std::int64_t MAX_CHANGED_TOKENS_SAME_LENGTH = 2;
inline constexpr double SAFE_TOKEN_SIMILARITY_RATIO = 0.55;

// Numeric-guard modes.
inline constexpr std::string_view NUMERIC_GUARD_STRICT = "strict";
inline constexpr std::string_view NUMERIC_GUARD_ALLOW_SAME_TOKEN = "allow_same_token";

// The Arabic-to-Roman conversions the numeric guard accepts (grading scales
// 1 to 6).
struct ArabicRoman {
  std::u32string_view arabic;
  std::u32string_view roman;
};
inline constexpr std::array<ArabicRoman, 6> ARABIC_TO_ROMAN = {
    {{U"1", U"I"}, {U"2", U"II"}, {U"3", U"III"}, {U"4", U"IV"}, {U"5", U"V"}, {U"6", U"VI"}}};

// Character and word sets; membership is exact and case-sensitive.
inline constexpr std::u32string_view DUPLICATE_PUNCT_CHARS = U".,;:!?";
inline constexpr std::u32string_view SENTENCE_END_PUNCT = U".!?";
inline constexpr std::u32string_view CONTINUATION_PUNCT = U",;";
inline constexpr std::u32string_view DELIMITER_CHARS = U"()[]{}\"'";
inline constexpr std::array<std::u32string_view, 9> SUBJECT_PRONOUNS = {
    U"he", U"she", U"him", U"her", U"his", U"hers", U"they", U"them", U"their"};
// One set for the formatter, the commit post-processor and the guard.
inline constexpr const auto& LEADING_CONJUNCTIONS = rules::LEADING_CONJUNCTIONS;
inline constexpr std::array<std::string_view, 2> SUPPORTED_POST_EDIT_PROFILES = {"owned_cleanup", "sealed_local"};

// A Unicode letter, number or underscore.
bool is_guard_word_char(char32_t c);
// One of DUPLICATE_PUNCT_CHARS.
bool is_duplicate_punct(char32_t c);

// A pattern written with the shorthand classes, compiled under the
// convention above. For patterns local to one stage; call it once, into a
// function-local static.
base::Regex guard_pattern(std::u32string_view pattern, base::RegexFlags flags = base::RegexFlags::none);

// Word and token patterns.
const base::Regex& numeric_component_pattern();   // each run of digits
const base::Regex& alpha_token_pattern();         // each run of ASCII letters
const base::Regex& word_boundary_pattern();       // each run of non-white-space
const base::Regex& whitespace_collapse_pattern(); // each run of white space
// An ASCII word, optionally joined by one hyphen to a second ASCII word.
const base::Regex& token_base_pattern();
// A slash with optional white space on either side, between two word
// characters.
const base::Regex& slash_space_pattern();

// Numbers: a number (group 1), optional blanks, at most one of , . ; : ! ?
// or a hyphen, optional blanks and a word of 1 to 4 ASCII letters (group 2)
// ending the text; any case.
const base::Regex& trailing_short_alpha_after_number_pattern();
// An upper-case Roman numeral from I to VIII as a whole word (group 1).
const base::Regex& roman_numeral_pattern();

// Numbered-list markers at the start of the text: with at least one white
// space after them, and as the whole text.
const base::Regex& numbered_list_marker_pattern();
const base::Regex& numbered_list_marker_exact_pattern();

// Measurement units, any case.
const base::Regex& measurement_unit_pattern();
const base::Regex& measurement_unit_pattern_lenient();
const base::Regex& corrupted_decimal_unit_pattern();
const base::Regex& clean_decimal_unit_pattern();

// "status post" in its spellings, any case; and with the number after it
// (group 1) and an optional ASCII word (group 2).
const base::Regex& status_post_pattern();
const base::Regex& status_post_numeric_tail_pattern();

}  // namespace corvane::guard
