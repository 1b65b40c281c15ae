// The sentence and quotation predicates the local rules read.
#include "corvane/format/spoken_mark_context.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"

namespace corvane {
namespace {

// Converts to UTF-8 so that a failing row prints as readable text.
std::string u8(std::u32string_view text) { return base::u32_to_utf8(text); }

TEST(SpokenMarkContext, AbbreviationPeriodsAndSentenceStops) {
  struct Period {
    std::u32string text;
    std::size_t index;
    bool abbreviation;
  };
  // The index picks one period, since a text can hold both kinds: in H.P. the first belongs to the
  // abbreviation and the last does not. In e.g. both do. A single capital is no sure sign either,
  // as H. pylori counts and vitamin A. The does not.
  const Period periods[] = {
      {U".", 0, false},         {U"Dr. Smith", 2, true}, {U"vs. baseline", 2, true}, {U"pt. stable", 2, true},
      {U"H. pylori", 1, true},  {U"H.P.", 1, true},      {U"H.P.", 3, false},        {U"vitamin A. The", 9, false},
      {U"No. 5", 2, false},     {U"5.", 1, false},       {U"e.g. the", 1, true},     {U"e.g. the", 3, true},
  };
  for (const Period& p : periods) {
    EXPECT_EQ(is_abbreviation_period(p.text, p.index), p.abbreviation) << u8(p.text) << " @" << p.index;
  }
  struct Stop {
    std::u32string text;
    std::optional<std::size_t> start;
  };
  // The start is the index of the stop itself, not of a quote behind it: in the first row the
  // period is at 18 and the quote at 19. A line break counts as a stop, while a decimal point and
  // the period of vs. do not.
  const Stop stops[] = {
      {U"He said \"I am fine.\" She", 18}, {U"3.5 mg", std::nullopt}, {U"done.", 4},
      {U"one\ntwo", 3},                    {U"check vs. x", std::nullopt},
  };
  for (const Stop& s : stops) {
    const std::optional<SentenceStop> stop = last_sentence_stop(s.text);
    // Reduces the stop to its start, so that finding no stop compares as an empty optional.
    EXPECT_EQ(stop ? std::optional<std::size_t>(stop->start) : std::nullopt, s.start) << u8(s.text);
  }
}

TEST(SpokenMarkContext, QuoteEnds) {
  struct Case {
    std::u32string context;
    std::u32string emitted;
    std::u32string remainder;
    bool closes;
  };
  // A quote closes only if one is still open, and the opening one may stand in the emitted part,
  // as in the last row. The two rows with "stop. Then he left. differ in the remainder alone: with
  // and ran still to come the quote does not close, with nothing left it does.
  const Case cases[] = {
      {U"He said \"I am fine", U"", U"", true},
      {U"He said", U"", U"", false},
      {U"(", U"", U"", false},
      {U"line\n", U"", U"", false},
      {U"\"I am fine.", U"", U"and more", true},
      {U"He said \"stop. Then he left.", U"", U"and ran", false},
      {U"He said \"stop. Then he left.", U"", U"", true},
      {U"\"Check vs. baseline", U"", U"", true},
      {U"Fine.", U"", U"", false},
      {U"He said ", U"\"fine", U"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quote_is_closing(c.context, c.emitted, c.remainder), c.closes) << u8(c.context) << "|" << u8(c.emitted);
  }
  // The character before the quote decides: after a letter it closes, but after a space, after a
  // bracket or at the start of the text it does not.
  EXPECT_TRUE(ends_in_closing_quote(U"fizzing\""));
  EXPECT_FALSE(ends_in_closing_quote(U"said \""));
  EXPECT_FALSE(ends_in_closing_quote(U"(\""));
  EXPECT_FALSE(ends_in_closing_quote(U"\""));
}

TEST(SpokenMarkContext, WhatStandsAroundTheCandidate) {
  // Joins the two parts with one space, adding none if the first already ends in one or is empty.
  EXPECT_EQ(left_context(U"I saw", U"her period"), U"I saw her period");
  EXPECT_EQ(left_context(U"I saw ", U"her"), U"I saw her");
  EXPECT_EQ(left_context(U"", U"her"), U"her");
  // The sentence begins right after the previous stop, so its leading space is kept.
  EXPECT_EQ(current_sentence_before(U"Stable. She missed", U"her "), U" She missed her ");
  // Here the text ends in a stop, so the sentence that this stop closes is returned, without the
  // period.
  EXPECT_EQ(sentence_closed_by_adjacent_stop(U"Fine. during the grace.", U""), U" during the grace");

  // Trailing whitespace does not hide the stop, but a closing quote after it does, as the fourth
  // check shows.
  EXPECT_TRUE(ends_with_sentence_stop(U"", U"Fine. "));
  EXPECT_TRUE(ends_with_sentence_stop(U"Really?", U""));
  EXPECT_FALSE(ends_with_sentence_stop(U"vs.", U""));
  EXPECT_FALSE(ends_with_sentence_stop(U"fine.\"", U""));
  EXPECT_TRUE(ends_with_heading_mark(U"Assessment: ", U""));
  EXPECT_TRUE(ends_with_heading_mark(U"", U"Plan:"));
  // The same Plan: counts on its own but not after and, so the first argument matters even when
  // the second holds the colon.
  EXPECT_FALSE(ends_with_heading_mark(U"and", U"Plan:"));

  // The lower-case word must follow directly; a comma or a line break ends the continuation.
  // next_word_lowercase below does look past a comma, but not past a period or a number.
  EXPECT_TRUE(continues_lowercase_after(U" is heavy"));
  for (const std::u32string_view after : {U", she", U"\nis", U""}) EXPECT_FALSE(continues_lowercase_after(after));
  EXPECT_TRUE(next_word_lowercase(U", she"));
  for (const std::u32string_view after : {U". She", U" 5 mg", U""}) EXPECT_FALSE(next_word_lowercase(after));
}

TEST(SpokenMarkContext, ContinuationsAfterAKeptPeriod) {
  struct Case {
    std::u32string text;
    std::vector<std::size_t> positions;
    std::u32string expected;
  };
  // A position is the index where the kept word starts, 4 for period in the first row. The word
  // after it is lowered only across a plain space, so a comma or line break protects it. Started
  // and Wasn't keep their capital even then, and with no positions nothing changes.
  const Case cases[] = {
      {U"her period Was heavy", {4}, U"her period was heavy"},
      {U"period Started", {0}, U"period Started"},
      {U"period, Was", {0}, U"period, Was"},
      {U"period Wasn't", {0}, U"period Wasn't"},
      {U"period\nWas", {0}, U"period\nWas"},
      {U"her period Was heavy", {}, U"her period Was heavy"},
  };
  for (const Case& c : cases) EXPECT_EQ(recase_continuations(c.text, c.positions), c.expected) << u8(c.text);
}

}  // namespace
}  // namespace corvane
