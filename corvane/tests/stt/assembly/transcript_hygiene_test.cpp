#include "corvane/stt/assembly/transcript_hygiene.h"

#include <gtest/gtest.h>

#include <array>

#include "corvane/tests/stt/assembly/words_fixture.h"

namespace corvane {
namespace {

using namespace assembly;
using test::shown;
using test::u32;
using test::utf8;
using test::words;

TEST(TranscriptHygiene, SpeakerLabelsAreRemovedAndOnlyThenBlanksTidied) {
  struct Case {
    const char* text;
    const char* cleaned;
  };
  const std::array cases{
      Case{"[Speaker: A] Hello there", "Hello there"},
      Case{"Hello [speaker:B] there", "Hello there"},
      Case{"Hello [SPEAKER : B", "Hello"},
      Case{"See [1] above", "See [1] above"},
      Case{"See  [1]  above", "See [1] above"},
      Case{"  two  spaces\tstay  ", "  two  spaces\tstay  "},
      Case{"[Speaker 1] note", "[Speaker 1] note"},
      Case{" [Speaker 1]  note ", "[Speaker 1] note"},
      Case{"line one\n\n[Speaker: B] two", "line one\n\n two"},
      Case{"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8(strip_speaker_labels(u32(c.text))), c.cleaned) << c.text;
}

TEST(TranscriptHygiene, GluedSentenceEndLimitsWhatMayBePublished) {
  struct Case {
    const char* text;
    std::size_t safe;
  };
  const std::array cases{
      Case{"She was here today.She said", 19},
      Case{"Dr.Smith", 8},
      Case{"today. She", 10},
      Case{"", 0},
      Case{"Why?No way!Yes", 4},
      Case{"all good here", 13},
      Case{"ends today.", 11},
  };
  for (const Case& c : cases) EXPECT_EQ(glued_punct_safe_length(u32(c.text)), c.safe) << c.text;
}

TEST(TranscriptHygiene, GluedJunctionWordIsDroppedWhole) {
  struct Case {
    const char* words;
    const char* clamped;
  };
  const std::array cases{
      Case{"She was here today.She said", "She was here"},
      Case{"today.She", ""},
      Case{"no junction in here", "no junction in here"},
      Case{"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(clamp_words_glued_punct(words(c.words)), words(c.clamped)) << c.words;
}

TEST(TranscriptHygiene, LeadLeakWordIsExactlyYou) {
  for (const char* word : {"You", "you,", "YOU."}) EXPECT_TRUE(is_lead_leak_word(u32(word))) << word;
  for (const char* word : {"your", "you'll", "yours", ""}) EXPECT_FALSE(is_lead_leak_word(u32(word))) << word;
}

NewlineCommandTable clinical_newlines() {
  const std::array<std::u32string, 4> phrases{U"new line", U"next line", U"new paragraph", U"newline"};
  return NewlineCommandTable::build(phrases);
}

TEST(TranscriptHygiene, NewlineTableByFirstWord) {
  const NewlineCommandTable table = clinical_newlines();
  EXPECT_EQ(table.seconds, (std::map<std::u32string, std::set<std::u32string>>{
                               {U"new", {U"line", U"paragraph"}}, {U"next", {U"line"}}}));
  EXPECT_TRUE(table.singleton);

  const std::array<std::u32string, 4> odd{U"new-line", U"next", U"paragraph", U"— ..."};
  const NewlineCommandTable from_odd = NewlineCommandTable::build(odd);
  EXPECT_TRUE(from_odd.singleton);
  EXPECT_EQ(from_odd.seconds, (std::map<std::u32string, std::set<std::u32string>>{{U"next", {}}}));
}

TEST(TranscriptHygiene, NewlineCommandStartsAtWordCompleteOrStillSpoken) {
  const NewlineCommandTable table = clinical_newlines();
  struct Case {
    const char* norm_words;
    std::ptrdiff_t index;
    bool command;
  };
  const std::array cases{
      Case{"you new line", 1, true},  Case{"you new", 1, true},      Case{"you new para", 1, true},
      Case{"you newline", 1, true},   Case{"you new pa", 1, false},  Case{"you new york", 1, false},
      Case{"you", 1, false},          Case{"you new line", -1, false}, Case{"new line", 0, true},
      Case{"next paragraph", 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(table.is_command_at(words(c.norm_words), c.index), c.command) << c.norm_words;

  const NewlineCommandTable empty;
  EXPECT_FALSE(empty.is_command_at(words("newline"), 0));
  EXPECT_FALSE(empty.is_command_at(words("you new line"), 1));
}

TEST(TranscriptHygiene, LeakedYouBeforeNewlineCommandIsDroppedOnce) {
  const NewlineCommandTable table = clinical_newlines();
  struct Case {
    const char* turn;
    const char* kept;
  };
  const std::array cases{
      Case{"You new line.", "new line."},
      Case{"You. Newline", "Newline"},
      Case{"You", "You"},
      Case{"Your new line", "Your new line"},
      Case{"You know", "You know"},
      Case{"I appreciate you. New line", "I appreciate you. New line"},
      Case{"you you new line", "you you new line"},
  };
  for (const Case& c : cases) {
    const Words out = strip_lead_leaks_before_newline_commands(words(c.turn), table);
    EXPECT_EQ(out, words(c.kept)) << c.turn << " gave " << shown(out);
  }
  EXPECT_EQ(strip_lead_leaks_before_newline_commands(words("You new line"), NewlineCommandTable{}),
            words("You new line"));
}

}  // namespace
}  // namespace corvane
