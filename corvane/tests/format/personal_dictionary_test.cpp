/*
 * Pins how a user's list of misheard words and their corrections is compiled and applied to
 * dictated text. A JSON list is compiled into a dictionary, which is then queried directly or
 * through the formatter that holds it. The tables cover casing, spelled-out triggers and
 * overlapping matches. A randomised test then compares the indexed matcher with a slow reference
 * that runs each entry's pattern over the text. The last tests cover the order of dictionary and
 * spoken commands, and the length of the log lines.
 */
#include "corvane/format/personal_dictionary.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/log.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/regex_formatter.h"

namespace corvane {
namespace {

using base::Json;
using base::u32_to_utf8;
using base::utf8_to_u32;

Json entry(const char* misspelled, const char* correct) { return Json{{"misspelled", misspelled}, {"correct", correct}}; }

// Without a sentence-start form the key is left out altogether rather than set to null, so the
// tests can show what the dictionary falls back to.
Json enriched(const char* misspelled, const char* correct, const char* preferred,
              const char* sentence_start = nullptr) {
  Json e = entry(misspelled, correct);
  e["preferred_display"] = preferred;
  if (sentence_start) e["sentence_start_display"] = sentence_start;
  return e;
}

std::string applied(const PersonalDictionary& dict, const std::string& text) {
  return u32_to_utf8(dict.apply(utf8_to_u32(text)));
}

struct Row {
  const char* input;
  const char* expected;
};

// The list is compiled once and all rows run against the same dictionary, so a row sees how the
// entries compete with each other.
void expect_rows(const Json& entries, const std::vector<Row>& rows) {
  const auto dict = PersonalDictionary::compile(entries);
  for (const Row& row : rows) EXPECT_EQ(applied(*dict, row.input), row.expected) << "input: " << row.input;
}

TEST(PersonalDictionary, OutputOfOneEntryIsNotMatchedByAnother) {
  // The first replacement ends in "CT", which is also a trigger; a second look at replaced text
  // would turn it into "CT Scan". A match in capitals gives a correction of several words a
  // capital on each word ("CT Scan"), a capitalised match only on the first, and a lowercase match
  // lowers everything. The period after "D. I. H." lies outside the match and stays.
  expect_rows(Json::array({entry("dih", "Dad Island Hospital CT"), entry("ct", "CT scan")}),
              {
                  {"DIH was normal", "Dad Island Hospital CT was normal"},
                  {"the dih report", "the dad island hospital ct report"},
                  {"Dih report", "Dad island hospital ct report"},
                  {"seen at D. I. H.", "seen at Dad Island Hospital CT."},
                  {"D-I-H", "Dad Island Hospital CT"},
                  {"d.i.h today", "dad island hospital ct today"},
                  {"D.IH", "D.IH"},
                  {"D I Hospital", "D I Hospital"},
                  {"CT of the chest", "CT Scan of the chest"},
                  {"ct of the chest", "ct scan of the chest"},
                  {"CT-guided", "CT Scan-guided"},
                  {"act", "act"},
                  {"cts", "cts"},
                  {"DIH then CT", "Dad Island Hospital CT then CT Scan"},
              });
}

TEST(PersonalDictionary, CasingOnlyEntriesGiveTheCorrectTextAsWritten) {
  // Trigger and correction differ here in letter case alone, so the casing of the match carries no
  // information and is ignored: "Mg" at the start of a text still gives "mg".
  expect_rows(Json::array({entry("gerd", "GERD"), entry("egfr", "eGFR"), entry("MG", "mg")}),
              {
                  {"Gerd and egfr", "GERD and eGFR"},
                  {"EGFR 45, 5 MG daily", "eGFR 45, 5 mg daily"},
                  {"Mg at the start", "mg at the start"},
              });
  // Identical trigger and correct text is no casing-only entry; the flag
  // makes one.
  expect_rows(Json::array({entry("Lasix", "Lasix")}), {{"LASIX daily", "LASIX daily"}, {"lasix", "lasix"}});
  // With the flag set, the same pair that was inert above now forces its own casing on each match.
  Json flagged = entry("Lasix", "Lasix");
  flagged["casing_only"] = true;
  expect_rows(Json::array({flagged}), {{"LASIX daily", "Lasix daily"}, {"lasix", "Lasix"}});
}

TEST(PersonalDictionary, CasingFollowsTheMatch) {
  // A correction of one word follows an all-capitals match completely, unlike the corrections of
  // several words above. The possessive ending is outside the match and is kept.
  expect_rows(Json::array({entry("azure", "Lazure")}), {
                                                         {"Azure", "Lazure"},
                                                         {"azure", "lazure"},
                                                         {"AZURE", "LAZURE"},
                                                         {"azure's", "lazure's"},
                                                     });
}

TEST(PersonalDictionary, EnrichedEntriesUseTheirDisplayForms) {
  expect_rows(Json::array({enriched("a1c", "HbA1c", "HbA1c", "HbA1c")}),
              {{"A1C is 7", "HbA1c is 7"}, {"the a1c is 7", "the HbA1c is 7"}});
  // With no sentence-start form, a capitalised match raises the first letter of the preferred
  // form, so "Egfr" gives "EGFR". The next list supplies that form and gets "eGFR" even there.
  expect_rows(Json::array({enriched("egfr", "eGFR", "eGFR")}),
              {{"Egfr is low", "EGFR is low"}, {"egfr is low", "eGFR is low"}});
  expect_rows(Json::array({enriched("egfr", "eGFR", "eGFR", "eGFR")}), {{"Egfr is low", "eGFR is low"}});
}

TEST(PersonalDictionary, OverlapsAndLiteralTriggers) {
  struct Case {
    const char* name;
    Json entries;
    std::vector<Row> rows;
  };
  // Matches are settled by earliest start, then greatest length, then place in the list. Triggers
  // are bounded by word boundaries, which need a word character on one side and none on the other.
  // Hence "q.d." followed by a blank is not found, while in "q.d.x" the boundary lies between the
  // period and the x; "#ab" needs a word character before it for the same reason.
  const std::vector<Case> cases = {
      {"same start, the longer wins", Json::array({entry("ab", "first"), entry("ab cd", "second")}),
       {{"ab cd ef", "second ef"}}},
      {"the earlier start wins", Json::array({entry("ab cd", "first"), entry("cd ef", "second")}),
       {{"ab cd ef", "first ef"}}},
      {"the trigger's space is literal", Json::array({entry("ab cd", "first")}),
       {{"ab  cd", "ab  cd"}, {"ab-cd", "ab-cd"}, {"AB CD", "FIRST"}}},
      {"the earlier of two equal triggers", Json::array({entry("xq", "one"), entry("xq", "two")}),
       {{"an xq here", "an one here"}}},
      {"a trigger without letters changes nothing", Json::array({entry("5", "five")}), {{"take 5 now", "take 5 now"}}},
      {"a final mark needs a word character after it", Json::array({entry("q.d.", "daily")}),
       {{"take q.d. now", "take q.d. now"}, {"q.d.x", "daily" "x"}}},
      {"no diacritic folding", Json::array({entry("beh\xC3\xA7" "et", "Beh\xC3\xA7" "et's")}),
       {{"behcet", "behcet"}, {"BEH\xC3\x87" "ET", "BEH\xC3\x87" "ET'S"}}},
      {"blank entries are skipped", Json::array({entry("  ", "x"), entry("ab", " "), entry(" ab ", " yes ")}),
       {{"ab", "yes"}}},
      {"a trigger beginning with a mark", Json::array({entry("#ab", "five")}),
       {{"room x#ab y", "room xfive y"}, {"room #ab y", "room #ab y"}}},
      {"six letters are spelled out", Json::array({entry("abcdef", "six")}), {{"a.b.c.d.e.f", "six"}}},
      {"seven letters are not", Json::array({entry("abcdefg", "seven")}),
       {{"a.b.c.d.e.f.g", "a.b.c.d.e.f.g"}, {"abcdefg", "seven"}}},
      {"a spelled-out form may follow a digit, not a letter", Json::array({entry("sih", "Sih Hospital")}),
       {{"xS.I.H", "xS.I.H"}, {"5S.I.H", "5Sih Hospital"}, {"S.I.Hx", "S.I.Hx"}}},
  };
  for (const Case& c : cases) {
    // A failure inside expect_rows is reported at the helper's own line, so the trace is what
    // tells which case it came from.
    SCOPED_TRACE(c.name);
    expect_rows(c.entries, c.rows);
  }
}

TEST(PersonalDictionary, EmptyDictionaryAndNonListLeaveTextAlone) {
  // A list whose entries are all blank, a string and a null all compile to an empty dictionary
  // without an exception, unlike a list that holds a malformed entry.
  for (const Json& entries : {Json::array(), Json::array({entry(" ", "x")}), Json("not a list"), Json(nullptr)}) {
    const auto dict = PersonalDictionary::compile(entries);
    EXPECT_TRUE(dict->empty());
    EXPECT_EQ(applied(*dict, "DIH was normal"), "DIH was normal");
    EXPECT_FALSE(dict->would_match(U"DIH"));
  }
}

TEST(PersonalDictionary, AFieldThatIsNotTextFailsTheUpdateAndKeepsTheOldList) {
  RegexFormatter formatter;
  formatter.update_personal_dictionary(Json::array({entry("azure", "Lazure")}));
  // The first list has a good "dih" entry ahead of the bad one. That "dih" stays unchanged below
  // shows that an update is all or nothing: entries read before the failure do not take effect.
  const std::vector<Json> bad = {
      Json::array({entry("dih", "Dad Island Hospital CT"), Json{{"misspelled", nullptr}, {"correct", "x"}}}),
      Json::array({Json{{"misspelled", "dih"}, {"correct", 5}}}),
      Json::array({Json{{"misspelled", "dih"}, {"correct", "x"}, {"preferred_display", false}}}),
      Json::array({Json{{"misspelled", "dih"}, {"correct", "x"}, {"sentence_start_display", Json::array()}}}),
      Json::array({Json("dih")}),
  };
  for (const Json& entries : bad) {
    EXPECT_THROW(formatter.update_personal_dictionary(entries), std::invalid_argument) << entries.dump();
    EXPECT_EQ(formatter.apply_personal_dictionary_to_word(U"Azure"), U"Lazure") << entries.dump();
    EXPECT_EQ(formatter.apply_personal_dictionary_to_word(U"dih"), U"dih") << entries.dump();
    EXPECT_EQ(formatter.personal_dictionary().size(), 1u);
  }
}

TEST(PersonalDictionary, WordQueriesAndDisplayEntries) {
  RegexFormatter formatter;
  // Before the first update the formatter must answer as if its dictionary were empty.
  EXPECT_FALSE(formatter.would_personal_dict_match(U"azure"));
  EXPECT_EQ(formatter.apply_personal_dictionary_to_word(U"azure"), U"azure");
  formatter.update_personal_dictionary(Json::array({entry("azure", "Lazure"), entry("5", "five"),
                                                    enriched("a1c", "HbA1c", "HbA1c", "HbA1c"),
                                                    entry("azure", "Azurin")}));
  // "azure" is listed twice with different corrections, and the first entry decides.
  EXPECT_EQ(formatter.apply_personal_dictionary_to_word(U"Azure"), U"Lazure");
  EXPECT_EQ(formatter.apply_personal_dictionary_to_word(U""), U"");
  // This query only asks whether a trigger is found. It is true for "5" even though applying the
  // dictionary leaves a match without letters as it was.
  EXPECT_TRUE(formatter.would_personal_dict_match(U"5"));
  EXPECT_TRUE(formatter.would_personal_dict_match(U"A1C"));
  // The digit in "a1c" keeps the trigger from getting a spelled-out form, so only the plain word
  // matches.
  EXPECT_FALSE(formatter.would_personal_dict_match(U"A-1-C"));
  EXPECT_FALSE(formatter.would_personal_dict_match(U"azures"));
  EXPECT_FALSE(formatter.would_personal_dict_match(U""));

  Json acronym = enriched("ekg", "ECG", "ECG");
  // The number 1 is accepted as true for this flag, as the expected entries show.
  acronym["is_acronym"] = 1;
  formatter.update_personal_dictionary(Json::array({entry("azure", " Lazure "), acronym, entry("azure", "Azurin")}));
  // The display list keeps the order of the input and both entries for "azure", though only the
  // first can win a match. Corrections are trimmed, and absent display forms come back as nullopt
  // rather than as empty text.
  const std::vector<PersonalDictDisplayEntry> expected = {
      {U"Lazure", std::nullopt, std::nullopt, false},
      {U"ECG", U"ECG", std::nullopt, true},
      {U"Azurin", std::nullopt, std::nullopt, false},
  };
  EXPECT_EQ(formatter.personal_dictionary_display_entries(), expected);
}

TEST(PersonalDictionary, SpelledOutTriggerPattern) {
  const base::Regex pattern = build_trigger_pattern(U"SIH");
  // Letters may be parted by a period or a hyphen, with or without blanks around it, and the mark
  // may change from one gap to the next.
  for (std::u32string_view text : {U"SIH", U"sih", U"S. I. H", U"S-I-H", U"S.I.H", U"s . i - h"}) {
    EXPECT_TRUE(pattern.full_match(text)) << u32_to_utf8(text);
  }
  // Either all gaps have a mark or none has: "S.IH" and "SI.H" mix the two forms. A comma is no
  // separator.
  for (std::u32string_view text : {U"S.IH", U"SI.H", U"S,I,H", U"S I H."}) {
    EXPECT_FALSE(pattern.full_match(text)) << u32_to_utf8(text);
  }
  // A trigger full of pattern syntax matches only itself.
  EXPECT_TRUE(build_trigger_pattern(U"a+b (x)|y").contains(U"see a+b (x)|y now"));
  // Were the plus read as a repetition, "a+b" would match "aab".
  EXPECT_FALSE(build_trigger_pattern(U"a+b").contains(U"aab"));
}

// The indexed matcher against one scan of the text per entry, over generated
// dictionaries (shared first words, duplicates, spelled-out triggers,
// triggers beginning with a mark, accented letters) and generated texts.
std::u32string scan_every_entry(const PersonalDictionary& dict, std::u32string_view text) {
  struct Candidate {
    std::size_t start, end;
    std::u32string replacement;
  };
  std::vector<Candidate> candidates;
  // Each pattern sees the original text and never a replacement, which is what keeps one entry's
  // output from feeding another.
  for (const PersonalDictEntry& e : dict.entries()) {
    for (const base::Match& m : e.pattern.find_all(text)) {
      const std::u32string_view surface = m.str();
      // Matches without a letter are dropped before overlaps are settled, so a trigger such as "5"
      // cannot take the place of an overlapping match that would change the text.
      if (std::none_of(surface.begin(), surface.end(), [](char32_t c) { return base::unicode::is_letter(c); })) {
        continue;
      }
      candidates.push_back({m.start(), m.end(), dict_replacement(surface, e)});
    }
  }
  // Candidates were collected in entry order, and the stable sort keeps that order for equal
  // spans. With a plain sort, the winner among duplicate triggers would be arbitrary.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& l, const Candidate& r) {
    return l.start != r.start ? l.start < r.start : l.end - l.start > r.end - r.start;
  });
  std::vector<Candidate> kept;
  std::size_t last_end = 0;
  for (const Candidate& c : candidates) {
    // Ends are exclusive, so a match may begin exactly where the last one stopped. For "ab cd ef"
    // with the triggers "ab cd" and "cd ef", the spans are 0 to 5 and 3 to 8; the second starts
    // before 5 and is dropped.
    if (c.start >= last_end) {
      kept.push_back(c);
      last_end = c.end;
    }
  }
  std::u32string out(text);
  // Replacing from the back leaves the offsets of the earlier matches valid, although a
  // replacement may differ in length from what it replaces.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) out.replace(it->start, it->end - it->start, it->replacement);
  return out;
}

// There is no letter test here, in contrast to the scan above, because would_match also counts
// matches that apply leaves unchanged.
bool any_entry_found(const PersonalDictionary& dict, std::u32string_view word) {
  return std::any_of(dict.entries().begin(), dict.entries().end(),
                     [&](const PersonalDictEntry& e) { return e.pattern.contains(word); });
}

TEST(PersonalDictionary, IndexAgreesWithAScanPerEntry) {
  // The literals are split after their hex escapes because a following "a" or "A" would be read as
  // one more hex digit. The pieces are short and share beginnings, so that generated entries often
  // collide.
  const std::vector<std::string> pieces = {"ab", "cd", "ABC", "a", "b", "c", "dih", "Ct", "q.d.", "#5", "5",
                                           "\xC3\xA7" "a", "\xC3\x87" "A", "x_y", "\xC5\xBF" "ab", "sab", "#a"};
  // The empty join glues pieces into longer words, which tests the word boundaries. It is listed
  // twice to be drawn more often.
  const std::vector<std::string> joins = {" ", ". ", "-", ".", " - ", "  ", "", "", ",", "\n", "'"};
  // The fixed seed makes a failing round come back on the next run of the same build.
  std::mt19937 rng(2024);
  auto phrase = [&](int words) {
    std::string out;
    for (int i = 0; i < words; ++i) {
      if (i > 0) out += joins[rng() % joins.size()];
      out += pieces[rng() % pieces.size()];
    }
    return out;
  };
  for (int round = 0; round < 60; ++round) {
    Json entries = Json::array();
    const int size = 1 + static_cast<int>(rng() % 25);
    for (int i = 0; i < size; ++i) {
      Json e = entry(phrase(1 + static_cast<int>(rng() % 2)).c_str(), phrase(1 + static_cast<int>(rng() % 3)).c_str());
      // About a quarter of the entries get a preferred form and a fifth a sentence-start form,
      // drawn independently, so either can occur without the other.
      if (rng() % 4 == 0) e["preferred_display"] = phrase(1);
      if (rng() % 5 == 0) e["sentence_start_display"] = phrase(1);
      entries.push_back(e);
    }
    const auto dict = PersonalDictionary::compile(entries);
    for (int t = 0; t < 20; ++t) {
      const std::u32string text = utf8_to_u32(phrase(1 + static_cast<int>(rng() % 12)));
      // The comparison stops at the first mismatch and prints the dictionary and the text, which
      // is enough to rebuild the case as a table row.
      ASSERT_EQ(u32_to_utf8(dict->apply(text)), u32_to_utf8(scan_every_entry(*dict, text)))
          << "round " << round << " dictionary " << entries.dump() << " text " << u32_to_utf8(text);
      ASSERT_EQ(dict->would_match(text), any_entry_found(*dict, text))
          << "round " << round << " dictionary " << entries.dump() << " text " << u32_to_utf8(text);
    }
  }
}

TEST(PersonalDictionary, FormatTaggedAppliesItFirstUnlessSkipped) {
  // The default registry already knows the spoken comma, which the last part of this test relies
  // on.
  RegexFormatter formatter(std::make_shared<const commands::CommandProcessor>(
      std::make_shared<const commands::CommandRegistry>()));
  formatter.update_personal_dictionary(Json::array({entry("dih", "Dad Island Hospital CT"), entry("ct", "CT scan")}));
  EXPECT_EQ(formatter.format_tagged(U"DIH was normal").text, U"Dad Island Hospital CT was normal");
  EXPECT_EQ(formatter.format_tagged(U"DIH was normal", /*skip_personal_dict=*/true).text, U"DIH was normal");
  // The dictionary runs before command replacement, so a trigger may not
  // hide a spoken command.
  const FormattedText tagged = formatter.format_tagged(U"seen at DIH comma today");
  EXPECT_NE(tagged.text.find(U"Dad Island Hospital CT"), std::u32string::npos) << u32_to_utf8(tagged.text);
  // This must hold before the next line dereferences begin(), which is not allowed on an empty
  // container. The position counts in the final text, after the dictionary has made it longer.
  ASSERT_EQ(tagged.command_positions.size(), 1u);
  EXPECT_EQ(tagged.text[static_cast<std::size_t>(*tagged.command_positions.begin())], U',');
}

TEST(PersonalDictionary, DebugLinesClipTheEntriesAndTheMatchedText) {
  // An entry the app sent, as long as a careless list may make one.
  const std::string huge(50'000, 'z');
  // The second trigger is the first plus one letter. The word boundary keeps the shorter trigger
  // from matching inside the longer word, so each entry replaces exactly one word below.
  const Json entries = Json::array({enriched(huge.c_str(), (huge + "a").c_str(), (huge + "b").c_str()),
                                    entry((huge + "c").c_str(), (huge + "d").c_str())});
  // The threshold is lowered before compiling, since compiling writes lines that are counted too.
  // It is set back to info before the checks, with no early return in between.
  base::log::set_threshold(base::log::Level::debug);
  base::log::Capture capture;
  const auto dict = PersonalDictionary::compile(entries);
  EXPECT_EQ(applied(*dict, huge + " and " + huge + "c"), huge + "b and " + huge + "d");
  base::log::set_threshold(base::log::Level::info);
  std::size_t dictionary_lines = 0;
  for (const std::string& line : capture.messages()) {
    if (!line.starts_with("Personal dict ")) continue;
    ++dictionary_lines;
    // Each entry is over 50,000 characters long, so a line below this bound cannot hold one in
    // full; the " chars)" checked next must stand in each line as well.
    EXPECT_LT(line.size(), 4096u) << line.substr(0, 120);
    EXPECT_NE(line.find(" chars)"), std::string::npos) << line.substr(0, 120);
  }
  // Two compiled, two replaced.
  EXPECT_EQ(dictionary_lines, 4u);
}

}  // namespace
}  // namespace corvane
