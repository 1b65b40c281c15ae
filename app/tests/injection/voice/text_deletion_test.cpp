#include "app/injection/voice/text_deletion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/injection/fakes/voice_field_fake.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

struct DeletionRig {
  DeletionRig(Text text, std::optional<std::int64_t> caret = std::nullopt) { field.reset(std::move(text), caret); }

  RecordedLogging logging;
  FakeField field;
  FakeVoiceField automation{field};
  TextDeletion deletion{automation, &logging.service};
};

struct CharactersCase {
  const char* name;
  const char* text;
  std::int64_t caret;
  std::int64_t count;
  std::optional<std::int64_t> window;
  const char* expectedText;
  std::int64_t spanStart;
  std::int64_t spanLength;
  bool touchesField;
};

TEST(TextDeletionTest, DeleteCharactersTakesThemFromBeforeTheCaret) {
  const std::vector<CharactersCase> cases{
      {"a word", "hello world", 11, 5, std::nullopt, "hello ", 6, 5, true},
      {"mid text", "hello world", 5, 2, std::nullopt, "hel world", 3, 2, true},
      {"a windowed read keeps document offsets", "0123456789", 8, 2, 3, "01234589", 6, 2, true},
      {"outside the BMP, one character each", "a\U0001F600\U0001F601", 3, 2, std::nullopt, "a", 1, 2, true},
      {"nothing asked", "abc", 3, 0, std::nullopt, "abc", 0, 0, false},
      {"a negative count", "abc", 3, -2, std::nullopt, "abc", 0, 0, false},
  };
  for (const CharactersCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeletionRig rig(toText(c.text), c.caret);
    rig.automation.window = c.window;
    const Outcome<DeletedSpan> deleted = runTask(rig.deletion.deleteCharacters(c.count));
    ASSERT_TRUE(deleted.ok()) << toUtf8(deleted.failure().message());
    EXPECT_EQ(deleted.value(), DeletedSpan({.start = c.spanStart, .length = c.spanLength}));
    EXPECT_EQ(rig.field.utf8(), c.expectedText);
    EXPECT_EQ(rig.field.calls.empty(), !c.touchesField);
  }
}

// Fewer characters before the caret than asked: nothing is deleted, not
// the few that are there.
TEST(TextDeletionTest, DeleteCharactersRefusesMoreThanStandBeforeTheCaret) {
  DeletionRig rig(U"abcdef", 3);
  const Outcome<DeletedSpan> deleted = runTask(rig.deletion.deleteCharacters(5));
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(toUtf8(deleted.failure().message()), "Cannot delete 5 characters: caret at position 3");
  EXPECT_EQ(rig.field.utf8(), "abcdef");
}

struct LookbackCase {
  const char* name;
  const char* text;
  std::int64_t count;
  std::optional<Text> expected;
  const char* expectedText;
  std::optional<DeletedSpan> span;
  // The failure's message when nothing is deleted.
  const char* failure = nullptr;
  std::optional<std::int64_t> caret = std::nullopt;
  std::optional<std::int64_t> window = std::nullopt;
};

constexpr const char* kLookbackMissing = "Lookback text not found before the caret";

// A command's look-back text is deleted where it ends at most two
// characters before the caret, case aside. Anywhere else it leaves the
// user's text alone: deleting `count` characters there would take words
// the user wrote.
TEST(TextDeletionTest, LookbackTextIsDeletedOnlyWhereItStands) {
  const std::vector<LookbackCase> cases{
      {"at the caret", "go to next", 4, Text(U"next"), "go to ", DeletedSpan({.start = 6, .length = 4})},
      {"white space after it stays", "go to next ", 4, Text(U"next"), "go to  ", DeletedSpan({.start = 6, .length = 4})},
      {"with its own space", "go to next ", 5, Text(U"next "), "go to ", DeletedSpan({.start = 6, .length = 5})},
      {"a period and a space after it stay, case aside", "the patient ABC. ", 3, Text(U"abc"), "the patient . ",
       DeletedSpan({.start = 12, .length = 3})},
      {"capitalised by the field", "go to Next", 4, Text(U"next"), "go to ", DeletedSpan({.start = 6, .length = 4})},
      {"of two occurrences the later", "abc and abc", 3, Text(U"abc"), "abc and ", DeletedSpan({.start = 8, .length = 3})},
      {"three characters before the caret is too far", "the patient abc.  ", 3, Text(U"abc"), "the patient abc.  ",
       std::nullopt, "Lookback text too far from the caret: ends at 15, caret at 18 (distance 3)"},
      {"earlier in the text only", "next the patient", 4, Text(U"next"), "next the patient", std::nullopt,
       "Lookback text too far from the caret: ends at 4, caret at 16 (distance 12)"},
      {"after the caret only", "go next", 4, Text(U"next"), "go next", std::nullopt, kLookbackMissing, 3},
      {"a windowed read: found in the slice, deleted in document offsets", "0123456789 next", 4, Text(U"next"),
       "0123456789 ", DeletedSpan({.start = 11, .length = 4}), nullptr, std::nullopt, 6},
      {"no expected text deletes the count", "patient is stable", 3, std::nullopt, "patient is sta",
       DeletedSpan({.start = 14, .length = 3})},
      {"an empty expected text deletes the count", "abc", 1, Text(), "ab", DeletedSpan({.start = 2, .length = 1})},
      {"not before the caret", "patient is stable", 4, Text(U"next"), "patient is stable", std::nullopt,
       kLookbackMissing},
      {"not there and no count", "patient is stable", 0, Text(U"next"), "patient is stable", std::nullopt,
       kLookbackMissing},
  };
  for (const LookbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeletionRig rig(toText(c.text), c.caret);
    rig.automation.window = c.window;
    const Outcome<DeletedSpan> deleted = runTask(rig.deletion.deleteLookbackText(c.count, c.expected));
    EXPECT_EQ(rig.field.utf8(), c.expectedText);
    if (c.span) {
      ASSERT_TRUE(deleted.ok()) << toUtf8(deleted.failure().message());
      EXPECT_EQ(deleted.value(), *c.span);
    } else {
      ASSERT_FALSE(deleted.ok());
      EXPECT_EQ(toUtf8(deleted.failure().message()), c.failure);
    }
  }
}

TEST(TextDeletionTest, ALookbackTextChangedBeforeTheSelectionDeletesNothing) {
  DeletionRig rig(U"go to next");
  rig.automation.beforeSelection = [](FakeField& field) { field.reset(U"go to nest"); };
  const Outcome<DeletedSpan> deleted = runTask(rig.deletion.deleteLookbackText(4, Text(U"next")));
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(toUtf8(deleted.failure().message()), "Failed to set selection for deletion");
  EXPECT_EQ(rig.field.utf8(), "go to nest");
}

struct ContentCase {
  const char* name;
  const char* text;
  const char* content;
  bool deleted;
  const char* expectedText;
};

TEST(TextDeletionTest, DeleteContentTakesTheTextBeforeTheCaret) {
  const std::vector<ContentCase> cases{
      {"at the caret", "insert tab next", "next", true, "insert tab "},
      {"before trailing white space", "insert tab next  ", "next", true, "insert tab   "},
      {"not there", "insert tab", "next", false, "insert tab"},
      {"a period and a space after it stay", "insert tab Next. ", "next", true, "insert tab . "},
      {"empty", "abc", "", true, "abc"},
  };
  for (const ContentCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeletionRig rig(toText(c.text));
    const Outcome<Unit> deleted = runTask(rig.deletion.deleteContent(toText(c.content)));
    EXPECT_EQ(deleted.ok(), c.deleted);
    if (!c.deleted) {
      EXPECT_EQ(toUtf8(deleted.failure().message()), "Content not found before the caret");
    }
    EXPECT_EQ(rig.field.utf8(), c.expectedText);
  }
}

struct FailureCase {
  const char* name;
  bool noField;
  const char* refused;
  const char* unverified;
  const char* message;
  bool unconfirmedWrite;
};

TEST(TextDeletionTest, FailuresOfTheField) {
  const std::vector<FailureCase> cases{
      {"no field", true, "", "", "Cannot delete", false},
      {"read failed", false, "read", "", "Cannot delete", false},
      {"selection refused", false, "setSelection", "", "Failed to set selection for deletion", false},
      {"replace refused", false, "replaceSelection", "", "Exception: replaceSelection returned false", false},
      {"replace unconfirmed", false, "", "replaceSelection",
       "The editor did not confirm the insertion. Check the document before retrying.", true},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeletionRig rig(U"abc");
    rig.automation.noField = c.noField;
    rig.automation.refused = {c.refused};
    rig.automation.unverified = {c.unverified};
    const Outcome<DeletedSpan> deleted = runTask(rig.deletion.deleteCharacters(2));
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(toUtf8(deleted.failure().message()), c.message);
    EXPECT_EQ(dynamic_cast<const TextWriteUnverifiedFailure*>(&deleted.failure()) != nullptr, c.unconfirmedWrite);
  }
  DeletionRig rig(U"abc");
  rig.automation.noField = true;
  const Outcome<FocusedTextInfo> read = runTask(rig.deletion.requireFocusedText(U"select the word"));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(toUtf8(read.failure().message()), "Cannot select the word");
}

struct PrefixCase {
  const char* name;
  const char32_t* text;
  std::int64_t caret;
  std::optional<std::int64_t> window;
  std::int64_t count;
  const char32_t* character;
  const char32_t* expectedText;
  std::int64_t spanStart;
  std::int64_t spanLength;
  const char* debugLine;
};

// A commit's prefix deletion takes the named character or white space, and
// never a character of the user's own text.
TEST(TextDeletionTest, APrefixDeletionTakesOnlyTheNamedCharacterOrWhiteSpace) {
  const std::vector<PrefixCase> cases{
      {"the named space", U"Hello ", 6, std::nullopt, 1, U" ", U"Hello", 5, 1,
       "Deleted targeted U+0020 before caret at local 5"},
      {"a named character ignores the count", U"a,  ", 4, std::nullopt, 9, U" ", U"a, ", 3, 1,
       "Deleted targeted U+0020 before caret at local 3"},
      {"a letter where a space is named stays", U"Hello", 5, std::nullopt, 1, U" ", U"Hello", 5, 0,
       "deleteCharacterBeforeCaret: expected U+0020 at local 4 but found another character — nothing deleted"},
      {"a windowed read keeps document offsets", U"0123456789 abc", 11, 3, 1, U" ", U"0123456789abc", 10, 1,
       "Deleted targeted U+0020 before caret at local 2"},
      {"no character named: white space only", U"end \t", 5, std::nullopt, 5, U"", U"end", 3, 2, nullptr},
      {"no character named, a letter before", U"end", 3, std::nullopt, 1, U"", U"end", 3, 0, nullptr},
      {"a huge count stops at the words", U"one two   ", 10, std::nullopt, 1'000'000, U"", U"one two", 7, 3, nullptr},
      {"a character longer than one names none", U"ab  ", 4, std::nullopt, 1, U"ab", U"ab ", 3, 1, nullptr},
      {"mid text", U"a  b", 2, std::nullopt, 2, U"", U"a b", 1, 1, nullptr},
      {"a pair outside the BMP is one character", U"x\U0001F600", 2, std::nullopt, 1, U"\U0001F600", U"x", 1, 1,
       "Deleted targeted U+1F600 before caret at local 1"},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeletionRig rig(c.text, c.caret);
    rig.automation.window = c.window;
    const Outcome<DeletedSpan> deleted = runTask(rig.deletion.deleteBeforeCaret(c.count, c.character));
    ASSERT_TRUE(deleted.ok()) << toUtf8(deleted.failure().message());
    EXPECT_EQ(deleted.value(), DeletedSpan({.start = c.spanStart, .length = c.spanLength}));
    EXPECT_EQ(rig.field.text(), c.expectedText);
    const std::vector<std::string> debug = rig.logging.messages("TextDeletion", LogLevel::fine);
    if (c.debugLine != nullptr) {
      EXPECT_EQ(debug, std::vector<std::string>{c.debugLine});
    } else {
      EXPECT_TRUE(debug.empty());
    }
  }
}

TEST(TextDeletionTest, APrefixDeletionAtTheStartOrWithoutAFieldFails) {
  for (const char32_t* character : {U" ", U""}) {
    DeletionRig rig(U"Hello", 0);
    const Outcome<DeletedSpan> deleted = runTask(rig.deletion.deleteBeforeCaret(1, character));
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(toUtf8(deleted.failure().message()), "Caret at document start");
    EXPECT_EQ(rig.field.utf8(), "Hello");
  }
  DeletionRig rig(U"Hello ");
  rig.automation.noField = true;
  const Outcome<DeletedSpan> deleted = runTask(rig.deletion.deleteCharacterBeforeCaret(U" "));
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(toUtf8(deleted.failure().message()), "Cannot delete");
}

// The space changed since the read: the field's own check deletes nothing.
TEST(TextDeletionTest, ACharacterChangedBeforeTheSelectionStays) {
  DeletionRig rig(U"Hello ");
  rig.automation.beforeSelection = [](FakeField& field) { field.reset(U"Hellox"); };
  const Outcome<DeletedSpan> deleted = runTask(rig.deletion.deleteCharacterBeforeCaret(U" "));
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(rig.field.utf8(), "Hellox");
}

}  // namespace
}  // namespace app::test
