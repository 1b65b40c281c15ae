#pragma once
// UTF-8 literals in, UTF-8 out: the notation tests read as the dictation does.
// Table helpers for the grammars' rows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/utf.h"
#include "corvane/format/notation/rules.h"

namespace corvane::notation::test {

inline std::u32string u32(std::string_view text) { return base::utf8_to_u32(text); }
inline std::string u8(std::u32string_view text) { return base::u32_to_utf8(text); }
inline std::string u8(const std::u32string& text) { return base::u32_to_utf8(text); }

// An absent result reads as "<absent>" so that table failures show it.
inline std::string u8(const std::optional<std::u32string>& text) { return text ? u8(*text) : "<absent>"; }

// A text function over UTF-8 for table rows.
template <typename F>
std::string run(F&& f, std::string_view text) {
  return u8(f(u32(text)));
}

struct Row {
  const char* input;
  const char* expected;
};

// Rows of one text function: input, expected output.
template <typename F, std::size_t N>
void expect_rows(F&& f, const Row (&rows)[N]) {
  for (const Row& row : rows) EXPECT_EQ(run(f, row.input), row.expected) << row.input;
}

// Rows of one grammar's in-text pass. They hold no other grammar's
// mention, so the combined pass must give the same; and every output must
// come back unchanged from another combined pass.
template <typename F, std::size_t N>
void expect_in_text_rows(F&& grammar_pass, const Row (&rows)[N]) {
  expect_rows(grammar_pass, rows);
  expect_rows(normalize_clinical_notation, rows);
  for (const Row& row : rows) {
    EXPECT_EQ(run(normalize_clinical_notation, row.expected), row.expected) << "not stable: " << row.expected;
  }
}

}  // namespace corvane::notation::test
