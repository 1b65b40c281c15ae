/*
 * Checks how words already emitted are cut from the front of a new candidate when the two have to
 * be matched by content. A candidate is anchored on the end of the emitted tail, or on the turn's
 * streamed words once the turn was revised, and what follows the anchor is released. If spoken
 * commands stand in the way, the match is retried with the command phrases taken out of both
 * sides. The first tests cover the vocabulary and the stripping which that retry is built on, the
 * later ones the retry and the full decision.
 */
#include "corvane/stt/assembly/anchoring_fallback.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "corvane/tests/stt/assembly/words_fixture.h"

namespace corvane {
namespace {

using namespace assembly;
using test::shown;
using test::words;

std::vector<CommandPhrase> vocab(std::vector<std::u32string> spoken) { return build_dedup_command_vocab(spoken); }

TEST(AnchoringFallback, VocabularyIsDedupedAndLongestFirst) {
  // "Colon" and "colon" normalise to the same phrase, so one is dropped. The two-word phrase moves
  // to the front, while "quote" and "colon", equal in length, keep the order they were given in.
  EXPECT_EQ(vocab({U"quote", U"open quote", U"colon", U"Colon"}),
            (std::vector<CommandPhrase>{{U"open", U"quote"}, {U"quote"}, {U"colon"}}));
  EXPECT_TRUE(vocab({}).empty());
  // Entries without a letter or digit normalise to no words at all and must not become empty
  // phrases.
  EXPECT_TRUE(vocab({U"—", U"  ", U"..."}).empty());
}

TEST(AnchoringFallback, PhraseOccurrencesAreRemovedGreedily) {
  const auto phrases = vocab({U"new paragraph", U"colon"});
  const PhraseFreeWords out = strip_command_phrase_occurrences(words("denies chest pain: new paragraph exam"), phrases);
  EXPECT_EQ(out.words, words("denies chest pain: exam"));
  // `indices` gives the place of each kept word in the original list: "exam" was word 5, since
  // words 3 and 4 were "new paragraph". The retry needs this to get back from a match in the
  // stripped list to the full candidate.
  EXPECT_EQ(out.indices, (std::vector<std::size_t>{0, 1, 2, 5}));

  const auto quotes = vocab({U"quote", U"open quote"});
  const PhraseFreeWords q = strip_command_phrase_occurrences(words("he said open quote fine quote"), quotes);
  EXPECT_EQ(q.words, words("he said fine"));
  // "open quote" goes as one phrase at words 2 and 3, and the single "quote" at word 5 goes as
  // well, which leaves 0, 1 and 4.
  EXPECT_EQ(q.indices, (std::vector<std::size_t>{0, 1, 4}));
}

TEST(AnchoringFallback, FilteredRetryReleasesCommandWordsAfterTheAnchor) {
  const auto phrases = vocab({U"new paragraph", U"colon"});
  const Words tail = words("she denies chest pain colon");
  const Words candidate = words("denies chest pain: new paragraph exam");
  // Stripped, the tail ends in "denies chest pain" and the candidate starts with it, up to
  // original word 2. Release begins at word 3 of the unstripped candidate, so "new paragraph" is
  // kept; starting at the next stripped word, 5, would lose the command.
  const auto out = emit_after_overlap_ignoring_commands(candidate, tail, phrases);
  EXPECT_EQ(out, std::optional<Words>(words("new paragraph exam"))) << shown(out);

  struct Case {
    std::vector<CommandPhrase> phrases;
    const char* tail;
    const char* candidate;
  };
  // No result, in turn: no vocabulary, an empty tail, an empty candidate, no command in either
  // side, and a tail made up of commands alone, which leaves no words to anchor on.
  const std::vector<Case> nothing{
      {{}, "she denies chest pain colon", "denies chest pain: new paragraph exam"},
      {phrases, "", "denies chest pain: new paragraph exam"},
      {phrases, "she denies chest pain colon", ""},
      {phrases, "plain words only here", "plain words only here and more"},
      {phrases, "colon new paragraph", "denies chest pain colon exam"},
  };
  for (const Case& c : nothing)
    EXPECT_EQ(emit_after_overlap_ignoring_commands(words(c.candidate), words(c.tail), c.phrases), std::nullopt)
        << c.tail << " | " << c.candidate;
}

TEST(AnchoringFallback, ContinuationCases) {
  const auto no_vocab = std::vector<CommandPhrase>{};
  const auto phrases = vocab({U"new paragraph", U"colon"});
  struct Case {
    const char* name;
    const char* tail;
    const char* streamed;
    bool revised;
    bool new_turn;
    std::vector<CommandPhrase> phrases;
    const char* candidate;
    const char* released;
  };
  // Several rows work in pairs. "Tolerance for exercise" loses its first word within a turn but
  // not across turns, where one shared word is weak evidence. Seven restated words are cut even
  // though "yesterday ok" follows them in the tail, while three are kept as speech. In a revised
  // turn that finds no anchor, nine words are dropped and seven are released.
  const std::vector<Case> cases{
      {"one word emitted within a turn", "History", "", false, false, no_vocab, "History of present illness,",
       "of present illness,"},
      {"single-word peel not across turns", "exercise tolerance.", "", false, true, no_vocab,
       "Tolerance for exercise", "Tolerance for exercise"},
      {"single-word peel within a turn", "exercise tolerance.", "", false, false, no_vocab,
       "Tolerance for exercise", "for exercise"},
      {"restated block of seven", "patient denies chest pain or shortness of breath yesterday ok", "", false, false,
       no_vocab, "denies chest pain or shortness of breath today", "today"},
      {"three restated words are real speech", "patient denies chest pain or shortness of breath yesterday ok", "",
       false, false, no_vocab, "chest pain or worse than before", "chest pain or worse than before"},
      {"anchor on the tail", "the patient reports knee pain", "", false, false, no_vocab,
       "reports knee pain since Monday", "since Monday"},
      {"filtered retry", "she denies chest pain colon", "", false, false, phrases,
       "denies chest pain: new paragraph exam", "new paragraph exam"},
      {"empty tail releases everything", "", "", false, true, no_vocab, "first words", "first words"},
      {"revised turn, nine unanchored words", "unrelated tail words here", "leave a message for", true, false,
       no_vocab, "one two three four five six seven eight nine", ""},
      {"revised turn, seven unanchored words", "unrelated tail words here", "leave a message for", true, false,
       no_vocab, "one two three four five six seven", "one two three four five six seven"},
      {"revised turn anchors on its streamed words", "tail ends elsewhere", "Levothyroxine a message", true, false,
       no_vocab, "Levothyroxine a message for you", "for you"},
      {"revised turn peels a restated block", "tail ends elsewhere", "one tablet by mouth then", true, false,
       no_vocab, "one tablet by mouth daily", "daily"},
      {"empty candidate, plain branch", "some tail", "", false, false, no_vocab, "", ""},
      {"empty candidate, revised branch", "some tail", "streamed words", true, false, no_vocab, "", ""},
  };
  for (const Case& c : cases) {
    const Words tail = words(c.tail);
    const Words streamed = words(c.streamed);
    const Words out = continuation_by_anchoring(words(c.candidate), c.new_turn,
                                                AnchoringContext{tail, streamed, c.revised, c.phrases});
    EXPECT_EQ(out, words(c.released)) << c.name << " gave " << shown(out);
  }
}

TEST(AnchoringFallback, RevisedTurnFilteredRetryAnchorsOnStreamedWords) {
  const auto phrases = vocab({U"new paragraph", U"colon"});
  // The tail shares no word with the candidate, so the expected release can come only from the
  // streamed words.
  const Words tail = words("nothing shared here");
  const Words streamed = words("she denies chest pain colon");
  const Words out = continuation_by_anchoring(words("denies chest pain: new paragraph exam"), false,
                                              AnchoringContext{tail, streamed, true, phrases});
  EXPECT_EQ(out, words("new paragraph exam")) << shown(out);
}

}  // namespace
}  // namespace corvane
