#include "app/injection/voice/text_deletion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/store/records/clock.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/injection/fakes/voice_field_fake.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

struct DeletionRig {
  DeletionRig(Text text, std::optional<std::int64_t> caret = std::nullopt) { field.reset(std::move(text), caret); }

  // The field's text from `from` on is what this system wrote there.
  void typedFrom(std::optional<std::int64_t> from) {
    if (!from) return;
    ledger.recordEditWindow(EditWindowWrite{.start = *from, .afterText = field.text().substr(*from)});
  }
  std::vector<std::string> debugLines() const { return logging.messages("TextDeletion", LogLevel::fine); }
  std::vector<std::string> warnings() const { return logging.messages("TextDeletion", LogLevel::warning); }

  RecordedLogging logging;
  FakeField field;
  FakeVoiceField automation{field};
  SystemWallClock clock;
  QObject streamContext;
  RecentEditLedger ledger{logging.service, clock, streamContext};
  TextDeletion deletion{automation, &logging.service, &ledger};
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
    EXPECT_EQ(rig.debugLines(), c.touchesField ? std::vector<std::string>{"Deleted " + std::to_string(c.spanLength) +
                                                                           " characters at position " +
                                                                           std::to_string(c.spanStart)}
                                               : std::vector<std::string>{});
  }
}

// Fewer characters before the caret than asked: nothing is deleted, not
// the few that are there.
TEST(TextDeletionTest, DeleteCharactersRefusesMoreThanStandBeforeTheCaret) {
  DeletionRig rig(U"abcdef", 3);
  const Outcome<DeletedSpan> deleted = runTask(rig.deletion.deleteCharacters(5));
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(toUtf8(deleted.failure().message()), "Cannot delete 5 characters: caret at position 3");
  EXPECT_NE(dynamic_cast<const UnknownFailure*>(&deleted.failure()), nullptr);
  EXPECT_EQ(rig.warnings(), std::vector<std::string>{"Cannot delete 5 chars: caret at 3"});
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
  // This system wrote the field's text from here on.
  std::optional<std::int64_t> typedFrom = std::nullopt;
};

constexpr const char* kLookbackMissing = "Text not found: \u20394 chars\u203a";

// A command's look-back text is deleted where it ends at most two
// characters before the caret, case aside. Anywhere else `count`
// characters before the caret go instead, but only where this system
// wrote them: otherwise they are the user's words, and nothing goes.
TEST(TextDeletionTest, LookbackTextIsDeletedWhereItStandsElseByItsCount) {
  const std::string notOwn3 = "; the 3 characters before the caret are not this system's own";
  const std::string notOwn4 = "; the 4 characters before the caret are not this system's own";
  const std::string tooFar3 = "Content-aware match too far from caret: \u20393 chars\u203a at 15 vs caret 18 (distance=3)";
  const std::string tooFar12 = "Content-aware match too far from caret: \u20394 chars\u203a at 4 vs caret 16 (distance=12)";
  const std::string tooFar3NotOwn = tooFar3 + notOwn3;
  const std::string tooFar12NotOwn = tooFar12 + notOwn4;
  const std::string missingNotOwn = std::string(kLookbackMissing) + notOwn4;
  const std::string missing7NotOwn = "Text not found: \u20397 chars\u203a; the 7 characters before the caret are not "
                                     "this system's own";
  const std::vector<LookbackCase> cases{
      {"at the caret", "go to next", 4, Text(U"next"), "go to ", DeletedSpan({.start = 6, .length = 4})},
      {"white space after it stays", "go to next ", 4, Text(U"next"), "go to  ", DeletedSpan({.start = 6, .length = 4})},
      {"with its own space", "go to next ", 5, Text(U"next "), "go to ", DeletedSpan({.start = 6, .length = 5})},
      {"a period and a space after it stay, case aside", "the patient ABC. ", 3, Text(U"abc"), "the patient . ",
       DeletedSpan({.start = 12, .length = 3})},
      {"capitalised by the field", "go to Next", 4, Text(U"next"), "go to ", DeletedSpan({.start = 6, .length = 4})},
      {"of two occurrences the later", "abc and abc", 3, Text(U"abc"), "abc and ", DeletedSpan({.start = 8, .length = 3})},
      {"the typed commit lacks the look-back text's space: the count", "she has a normal", 7, Text(U"normal "),
       "she has a", DeletedSpan({.start = 9, .length = 7}), nullptr, std::nullopt, std::nullopt, 0},
      {"the same over the user's own words: nothing", "she has a normal", 7, Text(U"normal "), "she has a normal",
       std::nullopt, missing7NotOwn.c_str()},
      {"the same over a field written partly by hand: nothing", "she has a normal", 7, Text(U"normal "),
       "she has a normal", std::nullopt, missing7NotOwn.c_str(), std::nullopt, std::nullopt, 12},
      {"three characters before the caret is too far: the count", "the patient abc.  ", 3, Text(U"abc"),
       "the patient abc", DeletedSpan({.start = 15, .length = 3}), nullptr, std::nullopt, std::nullopt, 0},
      {"too far over the user's own words", "the patient abc.  ", 3, Text(U"abc"), "the patient abc.  ", std::nullopt,
       tooFar3NotOwn.c_str()},
      {"earlier in the text only", "next the patient", 4, Text(U"next"), "next the patient", std::nullopt,
       tooFar12NotOwn.c_str()},
      {"after the caret only, fewer characters before it than the count", "go next", 4, Text(U"next"), "go next",
       std::nullopt, "Cannot delete 4 characters: caret at position 3", 3, std::nullopt, 0},
      {"a windowed read: found in the slice, deleted in document offsets", "0123456789 next", 4, Text(U"next"),
       "0123456789 ", DeletedSpan({.start = 11, .length = 4}), nullptr, std::nullopt, 6},
      {"a windowed read: the count in document offsets", "0123456789 normal", 7, Text(U"normal "), "0123456789",
       DeletedSpan({.start = 10, .length = 7}), nullptr, std::nullopt, 8, 0},
      {"no expected text deletes the count", "patient is stable", 3, std::nullopt, "patient is sta",
       DeletedSpan({.start = 14, .length = 3})},
      {"an empty expected text deletes the count", "abc", 1, Text(), "ab", DeletedSpan({.start = 2, .length = 1})},
      {"not before the caret", "patient is stable", 4, Text(U"next"), "patient is stable", std::nullopt,
       missingNotOwn.c_str()},
      {"not there and no count", "patient is stable", 0, Text(U"next"), "patient is stable", std::nullopt,
       kLookbackMissing, std::nullopt, std::nullopt, 0},
  };
  for (const LookbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeletionRig rig(toText(c.text), c.caret);
    rig.automation.window = c.window;
    rig.typedFrom(c.typedFrom);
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

// The editor did not confirm the look-back deletion: the count is not
// deleted after it, since the first deletion may well have landed.
TEST(TextDeletionTest, AnUnconfirmedLookbackDeletionIsNotFollowedByTheCount) {
  DeletionRig rig(U"go to next");
  rig.typedFrom(0);
  rig.automation.unverified = {"replaceSelection"};
  const Outcome<DeletedSpan> deleted = runTask(rig.deletion.deleteLookbackText(4, Text(U"next")));
  ASSERT_FALSE(deleted.ok());
  EXPECT_NE(dynamic_cast<const TextWriteUnverifiedFailure*>(&deleted.failure()), nullptr);
  EXPECT_EQ(std::count_if(rig.field.calls.begin(), rig.field.calls.end(),
                          [](const std::string& call) { return call.starts_with("replaceSelection"); }),
            1);
}

// The field is read once: a change between the read and the selection is
// not seen, and the span read goes.
TEST(TextDeletionTest, ALookbackTextGoesWhereTheReadFoundIt) {
  DeletionRig rig(U"go to next");
  rig.automation.beforeSelection = [](FakeField& field) { field.reset(U"go to nest"); };
  const Outcome<DeletedSpan> deleted = runTask(rig.deletion.deleteLookbackText(4, Text(U"next")));
  ASSERT_TRUE(deleted.ok()) << toUtf8(deleted.failure().message());
  EXPECT_EQ(deleted.value(), DeletedSpan({.start = 6, .length = 4}));
  EXPECT_EQ(rig.field.utf8(), "go to ");
  EXPECT_EQ(rig.debugLines(), std::vector<std::string>{"Content-aware delete succeeded: \u20394 chars\u203a at position 6"});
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
      EXPECT_EQ(toUtf8(deleted.failure().message()), "Text not found: \u20394 chars\u203a");
      EXPECT_EQ(rig.warnings(),
                std::vector<std::string>{"Content-aware delete: text not found before caret: \u20394 chars\u203a"});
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
  std::vector<std::string> warnings;
};

// The field's own failures come back as they are, each with its warning;
// no field at all is a failure of this side.
TEST(TextDeletionTest, FailuresOfTheField) {
  const std::vector<FailureCase> cases{
      {"no field", true, "", "", "No focused text field", false, {"Cannot delete: No focused text field"}},
      {"read failed", false, "read", "", "Exception: read returned false", false,
       {"Cannot delete: Exception: read returned false"}},
      {"selection refused", false, "setSelection", "", "Exception: setSelection returned false", false,
       {"Failed to set selection for deletion: Exception: setSelection returned false"}},
      {"replace refused", false, "replaceSelection", "", "Exception: replaceSelection returned false", false,
       {"Failed to delete selection: Exception: replaceSelection returned false"}},
      {"replace unconfirmed", false, "", "replaceSelection",
       "The editor did not confirm the insertion. Check the document before retrying.", true,
       {"Failed to delete selection: The editor did not confirm the insertion. Check the document before "
        "retrying."}},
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
    EXPECT_EQ(rig.warnings(), c.warnings);
  }
  DeletionRig rig(U"abc");
  rig.automation.noField = true;
  const Outcome<FocusedTextInfo> read = runTask(rig.deletion.requireFocusedText(U"select the word"));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(toUtf8(read.failure().message()), "No focused text field");
  EXPECT_EQ(read.failure().code(), "unknown");
  EXPECT_EQ(rig.warnings(), std::vector<std::string>{"Cannot select the word: No focused text field"});
}

// A look-back text too far from the caret is refused with the warning
// that says where it was found.
TEST(TextDeletionTest, ALookbackTextTooFarFromTheCaretIsRefusedWithItsPlace) {
  DeletionRig rig(U"the patient abc.  ");
  const Outcome<Unit> deleted = runTask(rig.deletion.deleteContent(U"abc"));
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.failure().code(), "unknown");
  EXPECT_EQ(rig.warnings(),
            std::vector<std::string>{"Content-aware delete REJECTED \u2014 match too far from caret: "
                                     "text=\u20393 chars\u203a found at [12, 15] but caret=18 (distance=3 > 2). "
                                     "Refusing splice to avoid cross-document mutation."});
  EXPECT_EQ(rig.field.utf8(), "the patient abc.  ");
}

struct PrefixCase {
  const char* name;
  const char32_t* text;
  std::int64_t caret;
  std::optional<std::int64_t> window;
  std::int64_t count;
  const char32_t* character;
  // This system wrote the field's text from here on.
  std::optional<std::int64_t> typedFrom;
  const char32_t* expectedText;
  std::int64_t spanStart;
  std::int64_t spanLength;
  std::vector<std::string> debugLines;
};

// A commit's prefix deletion takes the named character where it stands;
// otherwise the characters the engine counted, but only where this system
// wrote them: a character of the user's own text stays.
TEST(TextDeletionTest, APrefixDeletionTakesTheNamedCharacterOrTheCountThisSystemWrote) {
  const std::string mismatch =
      "deleteCharacterBeforeCaret: expected U+0020 at local 4 but found U+006F \u2014 falling back to "
      "deleteCharacters(1)";
  const auto notWritten = [](int count, int caret) {
    return "Not deleting " + std::to_string(count) + " characters before the caret at " + std::to_string(caret) +
           ": this system did not write them there";
  };
  const std::vector<PrefixCase> cases{
      {"the named space", U"Hello ", 6, std::nullopt, 1, U" ", std::nullopt, U"Hello", 5, 1,
       {"Deleted targeted U+0020 before caret at local 5"}},
      {"a named character ignores the count", U"a,  ", 4, std::nullopt, 9, U" ", std::nullopt, U"a, ", 3, 1,
       {"Deleted targeted U+0020 before caret at local 3"}},
      {"another character where a space is named, written here, goes", U"Hello", 5, std::nullopt, 1, U" ", 0,
       U"Hell", 4, 1, {mismatch}},
      {"another character where a space is named, the user's, stays", U"Hello", 5, std::nullopt, 1, U" ",
       std::nullopt, U"Hello", 5, 0, {mismatch, notWritten(1, 5)}},
      {"a windowed read keeps document offsets", U"0123456789 abc", 11, 3, 1, U" ", std::nullopt, U"0123456789abc",
       10, 1, {"Deleted targeted U+0020 before caret at local 2"}},
      {"no character named: a spoken word before a joiner, written here", U"120 over", 8, std::nullopt, 5, U"", 0,
       U"120", 3, 5, {}},
      {"no character named: written here only in part", U"120 over", 8, std::nullopt, 5, U"", 5, U"120 over", 8, 0,
       {notWritten(5, 8)}},
      {"no character named: white space the user typed", U"end \t", 5, std::nullopt, 2, U"", std::nullopt,
       U"end \t", 5, 0, {notWritten(2, 5)}},
      {"no character named: a windowed read in document offsets", U"0123456789 over", 15, 6, 5, U"", 10,
       U"0123456789", 10, 5, {}},
      {"a character longer than one names none", U"ab  ", 4, std::nullopt, 1, U"ab", 0, U"ab ", 3, 1, {}},
      {"mid text", U"a  b", 2, std::nullopt, 1, U"", 0, U"a b", 1, 1, {}},
      {"a pair outside the BMP is one character", U"x\U0001F600", 2, std::nullopt, 1, U"\U0001F600", std::nullopt,
       U"x", 1, 1, {"Deleted targeted U+1F600 before caret at local 1"}},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeletionRig rig(c.text, c.caret);
    rig.automation.window = c.window;
    rig.typedFrom(c.typedFrom);
    const Outcome<CaretDeletion> deleted = runTask(rig.deletion.deleteBeforeCaret(c.count, c.character));
    ASSERT_TRUE(deleted.ok()) << toUtf8(deleted.failure().message());
    EXPECT_EQ(deleted.value().span, DeletedSpan({.start = c.spanStart, .length = c.spanLength}));
    // The characters that left the field, for the transcript to lose too.
    EXPECT_EQ(deleted.value().text, Text(c.text).substr(static_cast<std::size_t>(c.spanStart),
                                                         static_cast<std::size_t>(c.spanLength)));
    EXPECT_EQ(rig.field.text(), c.expectedText);
    EXPECT_EQ(rig.debugLines(), c.debugLines);
  }
}

TEST(TextDeletionTest, APrefixDeletionAtTheStartOrWithoutAFieldFails) {
  for (const char32_t* character : {U" ", U""}) {
    DeletionRig rig(U"Hello", 0);
    const Outcome<CaretDeletion> deleted = runTask(rig.deletion.deleteBeforeCaret(1, character));
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(toUtf8(deleted.failure().message()), "Caret at document start");
    EXPECT_EQ(rig.field.utf8(), "Hello");
  }
  {
    // More than stands before the caret: nothing, not what is there.
    DeletionRig rig(U"one two   ");
    rig.typedFrom(0);
    const Outcome<CaretDeletion> deleted = runTask(rig.deletion.deleteBeforeCaret(1'000'000, U""));
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(toUtf8(deleted.failure().message()), "Cannot delete 1000000 characters: caret at position 10");
    EXPECT_EQ(rig.field.utf8(), "one two   ");
  }
  DeletionRig rig(U"Hello ");
  rig.automation.noField = true;
  const Outcome<CaretDeletion> deleted = runTask(rig.deletion.deleteCharacterBeforeCaret(U" "));
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(toUtf8(deleted.failure().message()), "No focused text field");
}

// Without a ledger nothing is known to be this system's: a count alone
// deletes nothing.
TEST(TextDeletionTest, WithoutALedgerACountDeletesNothing) {
  FakeField field;
  field.reset(U"120 over");
  FakeVoiceField automation{field};
  TextDeletion deletion{automation};
  const Outcome<CaretDeletion> deleted = runTask(deletion.deleteBeforeCaret(5, U""));
  ASSERT_TRUE(deleted.ok());
  EXPECT_EQ(deleted.value().span->length, 0);
  EXPECT_EQ(deleted.value().text, Text());
  EXPECT_EQ(field.utf8(), "120 over");
}

// The space changed since the read: the field's own check deletes nothing.
TEST(TextDeletionTest, ACharacterChangedBeforeTheSelectionStays) {
  DeletionRig rig(U"Hello ");
  rig.automation.beforeSelection = [](FakeField& field) { field.reset(U"Hellox"); };
  const Outcome<CaretDeletion> deleted = runTask(rig.deletion.deleteCharacterBeforeCaret(U" "));
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(rig.field.utf8(), "Hellox");
}

}  // namespace
}  // namespace app::test
