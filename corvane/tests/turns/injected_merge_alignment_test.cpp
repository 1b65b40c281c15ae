/*
 * Checks the steps that line up a turn's streamed words, the words typed for it and its final
 * text. One maps streamed tokens to typed ones, others tidy the edit opcodes between streamed and
 * final tokens, and the last merges a typed word with its final form. The opcode steps take and
 * return plain lists, so the tests can pass in both aligned and handwritten ones.
 */
#include "corvane/turns/injected_merge_alignment.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "base/utf.h"

namespace corvane::injected_merge {
namespace {

using base::EditOpcode;
using base::EditTag;
using Entries = std::vector<std::vector<std::size_t>>;
using Indices = std::vector<std::size_t>;

Tokens tokens(const char* text) { return tokenize(base::utf8_to_u32(text)); }

TEST(InjectedMergeAlignment, SlotMapping) {
  struct Case {
    const char* name;
    const char* streamed;
    const char* injected;
    // One entry for each streamed token, holding the indices of the injected tokens that belong to
    // it; an empty entry means nothing was typed for that word.
    Entries mapping;
    // Injected tokens ahead of the first slot have no earlier streamed token to hang on, so they
    // are kept here.
    Indices head;
    std::size_t matched;
  };
  // An unequal block goes whole to its first slot: "x y z" against "p q r" gives {1, 2, 3} and two
  // empty entries. An added word joins the slot before it, so in "a b x c" the "x" goes with "b"
  // and the opening "a" to the head. Only equal tokens count as matched, which is why a split word
  // adds none.
  const std::array cases{
      Case{"casing and marks differ", "Female has cough.", "female has cough,", {{0}, {1}, {2}}, {}, 3},
      Case{"a word split in two", "a cardiogram b", "a cardio gram b", {{0}, {1, 2}, {3}}, {}, 2},
      Case{"two words joined", "a cardio gram b", "a cardiogram b", {{0}, {1}, {}, {2}}, {}, 2},
      Case{"a replace block", "a x y z b", "a p q r b", {{0}, {1, 2, 3}, {}, {}, {4}}, {}, 2},
      Case{"a dropped word", "a b c", "a c", {{0}, {}, {1}}, {}, 2},
      Case{"added after a slot and before the first", "b c", "a b x c", {{1, 2}, {3}}, {0}, 2},
      Case{"no streamed tokens", "", "a b", {}, {0, 1}, 0},
      Case{"no injected tokens", "a b", "", {{}, {}}, {}, 0},
  };
  for (const auto& c : cases) {
    const SlotMapping slots = map_streamed_to_injected(tokens(c.streamed), tokens(c.injected));
    EXPECT_EQ(slots.mapping, c.mapping) << c.name;
    EXPECT_EQ(slots.head, c.head) << c.name;
    EXPECT_EQ(slots.matched, c.matched) << c.name;
  }
}

TEST(InjectedMergeAlignment, DeletionMovesOntoTheUnmatchedDuplicate) {
  struct Case {
    const char* name;
    const char* streamed;
    const char* final_text;
    Opcodes opcodes;
  };
  // Tokens with equal cores can differ in their marks, so a deletion may drop either "Recent—" or
  // "Recent". It moves to the first only if the final then pairs with more tokens exactly as
  // written. A final "Recent," equals neither, so there is no gain and no move. In "x a b. a b",
  // moving by one or by two both gain the exact "b", and the shorter move is taken.
  const std::array cases{
      Case{"onto the false start",
           "Review Recent— Recent labs:",
           "Review Recent labs:",
           {{EditTag::equal, 0, 1, 0, 1}, {EditTag::delete_, 1, 2, 1, 1}, {EditTag::equal, 2, 4, 1, 3}}},
      Case{"a negative gain stays",
           "Review Recent— Recent labs:",
           "Review Recent— labs:",
           {{EditTag::equal, 0, 2, 0, 2}, {EditTag::delete_, 2, 3, 2, 2}, {EditTag::equal, 3, 4, 2, 3}}},
      Case{"no gain stays",
           "Review Recent— Recent labs:",
           "Review Recent, labs:",
           {{EditTag::equal, 0, 2, 0, 2}, {EditTag::delete_, 2, 3, 2, 2}, {EditTag::equal, 3, 4, 2, 3}}},
      Case{"a deletion opening the list",
           "Recent— Recent labs:",
           "Recent labs:",
           {{EditTag::delete_, 0, 1, 0, 0}, {EditTag::equal, 1, 3, 0, 2}}},
      Case{"the smaller of equal gains",
           "x a b. a b",
           "x a b",
           {{EditTag::equal, 0, 2, 0, 2}, {EditTag::delete_, 2, 4, 2, 2}, {EditTag::equal, 4, 5, 2, 3}}},
      Case{"the whole equal run shifted",
           "Recent— Recent",
           "Recent",
           {{EditTag::equal, 0, 0, 0, 0}, {EditTag::delete_, 0, 1, 0, 0}, {EditTag::equal, 1, 2, 0, 1}}},
  };
  for (const auto& c : cases) {
    const Tokens streamed = tokens(c.streamed);
    const Tokens final_tokens = tokens(c.final_text);
    // The opcodes hold only positions, so the tokens are passed again to compare how the words are
    // written.
    EXPECT_EQ(prefer_dropping_unmatched_duplicate(align_cores(streamed, final_tokens), streamed, final_tokens),
              c.opcodes)
        << c.name;
  }
  // A deletion after a replace or an insert is never moved.
  const Tokens streamed = tokens("a a");
  const Tokens final_tokens = tokens("a");
  // Written by hand, since both tokens at position 0 are "a" and aligning them would give an equal
  // run rather than a replace.
  const Opcodes after_replace{{EditTag::replace, 0, 1, 0, 1}, {EditTag::delete_, 1, 2, 1, 1}};
  EXPECT_EQ(prefer_dropping_unmatched_duplicate(after_replace, streamed, final_tokens), after_replace);
}

TEST(InjectedMergeAlignment, CoalesceEqualRuns) {
  const Opcodes two{{EditTag::equal, 0, 2, 0, 2}, {EditTag::equal, 2, 4, 2, 4}};
  EXPECT_EQ(coalesce_equal_runs(two), (Opcodes{{EditTag::equal, 0, 4, 0, 4}}));
  const Opcodes three{{EditTag::equal, 0, 1, 0, 1}, {EditTag::equal, 1, 2, 1, 2}, {EditTag::equal, 2, 3, 2, 3}};
  EXPECT_EQ(coalesce_equal_runs(three), (Opcodes{{EditTag::equal, 0, 3, 0, 3}}));
  // Runs merge only when they touch on both sides. Here the final side runs on from 1, but the
  // streamed side skips token 1, and merging would count that token as equal.
  const Opcodes apart{{EditTag::equal, 0, 1, 0, 1}, {EditTag::equal, 2, 3, 1, 2}};
  EXPECT_EQ(coalesce_equal_runs(apart), apart);
}

TEST(InjectedMergeAlignment, KeepInjectedAdoptFinalTrail) {
  struct Case {
    const char* injected;
    const char* final_text;
    const char* result;
  };
  // The typed word keeps its letters and opening marks, and only the closing marks come from the
  // final. "(metoprolol" with "metoprolol," gives "(metoprolol,". A final without closing marks
  // takes nothing away, so "cough," keeps its comma.
  const std::array cases{
      Case{"cough", "cough.", "cough."},
      Case{"cough,", "cough.", "cough."},
      Case{"cough,", "cough", "cough,"},
      Case{"(metoprolol", "metoprolol,", "(metoprolol,"},
      Case{"Cerebyx", "Cerebex.", "Cerebyx."},
      Case{"café", "cafe.", "café."},  // the accented letter stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::u32_to_utf8(keep_injected_adopt_final_trail(base::utf8_to_u32(c.injected),
                                                                base::utf8_to_u32(c.final_text))),
              c.result)
        << c.injected;
  }
}

}  // namespace
}  // namespace corvane::injected_merge
