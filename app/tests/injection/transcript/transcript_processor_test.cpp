// The processor's tracking of what the session wrote before the caret: the
// writes and deletions reported to it, the rebase on a read, the focus and
// alignment resets, the session hooks, and when the tracking stands in for
// the field's own text.
#include "app/injection/transcript/transcript_processor.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/injection/transcript/text_context.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace app {
namespace {

using test::RecordedLogging;

FocusedTextInfo textField(Text text, std::int64_t caret, Text focusKey = U"edit:1", std::int64_t sliceStart = 0) {
  return FocusedTextInfo({.text = std::move(text),
                          .caret = caret,
                          .selectionStart = caret,
                          .selectionEnd = caret,
                          .focusKey = std::move(focusKey),
                          .isTextField = true,
                          .windowed = sliceStart > 0,
                          .textSliceStartOffset = sliceStart});
}

std::size_t linesStartingWith(RecordedLogging& log, std::string_view prefix) {
  std::size_t n = 0;
  for (const LogRecord& record : log.records()) n += record.message.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

struct Fixture {
  RecordedLogging log;
  TranscriptProcessor processor{log.service};
};

TEST(TranscriptProcessorTest, WritesAndDeletionsMoveTheTrackedText) {
  struct Case {
    const char* name;
    Text read;
    std::int64_t sliceStart;
    Text injected;
    std::int64_t deleted;
    Text before;
    std::int64_t windowStart;
    std::int64_t globalCaret;
  };
  const std::vector<Case> cases = {
      {"a write is appended", U"Pain ", 0, U"is worse", 0, U"Pain is worse", 0, 13},
      {"a deletion shortens it", U"Pain ", 0, U"is worse", 6, U"Pain is", 0, 7},
      {"a deletion of all of it", U"Pain ", 0, U"is", 7, U"", 0, 0},
      {"a deletion past it moves the window back", U"abc", 100, U"", 5, U"", 98, 98},
      {"never before the document's start", U"abc", 100, U"", 500, U"", 0, 0},
      {"non-BMP characters count once", U"", 0, U"a\U0001F600b", 2, U"a", 0, 1},
      {"combining marks count on their own", U"", 0, U"e\u0301", 1, U"e", 0, 1},
      {"CR LF counts two", U"Line\r\n", 0, U"", 1, U"Line\r", 0, 5},
      {"a line separator and invisibles count", U"", 0, U"a\u2028\u200B", 0, U"a\u2028\u200B", 0, 3},
  };
  for (const Case& c : cases) {
    Fixture f;
    const auto caret = c.sliceStart + static_cast<std::int64_t>(c.read.size());
    f.processor.rebaseSessionContext(textField(c.read, caret, U"edit:1", c.sliceStart));
    f.processor.trackExternalInjection(c.injected);
    f.processor.trackExternalDeletion(c.deleted);
    EXPECT_EQ(toUtf8(f.processor.trackedTextBefore()), toUtf8(c.before)) << c.name;
    EXPECT_EQ(f.processor.windowStart(), c.windowStart) << c.name;
    EXPECT_EQ(f.processor.globalCaret(), c.globalCaret) << c.name;
    EXPECT_EQ(f.processor.trackedTextContext()->caretPosition, c.globalCaret) << c.name;
  }
}

TEST(TranscriptProcessorTest, NothingWrittenOrDeletedChangesNothing) {
  Fixture f;
  f.processor.rebaseSessionContext(textField(U"Pain|after", 4));
  f.processor.invalidateAlignment("test");
  f.log.records().clear();
  f.processor.trackExternalInjection(U"");
  f.processor.trackExternalDeletion(0);
  f.processor.trackExternalDeletion(-3);
  EXPECT_FALSE(f.processor.aligned());
  EXPECT_TRUE(f.log.records().empty());

  f.processor.rebaseSessionContext(textField(U"Pain|after", 4));
  f.processor.trackExternalDeletion(0);
  EXPECT_EQ(toUtf8(f.processor.trackedTextAfter()), "|after");
  f.processor.trackExternalDeletion(1);
  EXPECT_EQ(toUtf8(f.processor.trackedTextAfter()), "");
  EXPECT_TRUE(f.processor.aligned());
}

TEST(TranscriptProcessorTest, AWriteAlignsTheTracking) {
  Fixture f;
  EXPECT_FALSE(f.processor.aligned());
  f.processor.trackExternalInjection(U"Pain");
  EXPECT_TRUE(f.processor.aligned());
  EXPECT_EQ(linesStartingWith(f.log, "External injection tracked: 4 chars (session total: 4 chars, globalCaret=4)"),
            1u);
  f.processor.trackExternalDeletion(9);
  EXPECT_TRUE(f.processor.aligned());
  EXPECT_EQ(linesStartingWith(f.log, "External deletion tracked: 9 chars (session total: 0 chars, globalCaret=0)"), 1u);
}

TEST(TranscriptProcessorTest, RebaseOnARead) {
  struct Case {
    const char* name;
    FocusedTextInfo read;
    std::optional<std::int64_t> caretOverride;
    Text before;
    Text after;
    std::int64_t windowStart;
  };
  const auto selected = [](std::int64_t start, std::int64_t end) {
    return FocusedTextInfo({.text = U"abcdef",
                            .caret = end,
                            .selectionStart = start,
                            .selectionEnd = end,
                            .isTextField = true,
                            .windowed = true,
                            .textSliceStartOffset = 1000});
  };
  const std::vector<Case> cases = {
      {"the caret of a whole field", textField(U"abcdef", 2), std::nullopt, U"ab", U"cdef", 0},
      {"the caret of a window", textField(U"abcdef", 1003, U"k", 1000), std::nullopt, U"abc", U"def", 1000},
      {"a selection", selected(1001, 1004), std::nullopt, U"a", U"ef", 1000},
      {"an override inside the selection", selected(1001, 1004), 1002, U"ab", U"ef", 1000},
      {"an override past the window", textField(U"abcdef", 1003, U"k", 1000), 5000, U"abcdef", U"", 1000},
      {"an override before the window", textField(U"abcdef", 1003, U"k", 1000), -5, U"", U"abcdef", 1000},
      {"a caret far past the text", textField(U"abc", std::numeric_limits<std::int64_t>::max()), std::nullopt,
       U"abc", U"", 0},
      {"a non-BMP character before the caret", textField(U"\U0001F600ab", 2), std::nullopt, U"\U0001F600a", U"b", 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.processor.rebaseSessionContext(c.read, c.caretOverride);
    EXPECT_EQ(toUtf8(f.processor.trackedTextBefore()), toUtf8(c.before)) << c.name;
    EXPECT_EQ(toUtf8(f.processor.trackedTextAfter()), toUtf8(c.after)) << c.name;
    EXPECT_EQ(f.processor.windowStart(), c.windowStart) << c.name;
    EXPECT_TRUE(f.processor.aligned()) << c.name;
  }
}

TEST(TranscriptProcessorTest, RebaseKeepsTheKeyOfAReadWithoutOneAndIgnoresOtherSurfaces) {
  Fixture f;
  f.processor.rebaseSessionContext(textField(U"Pain", 4, U"  edit:7 "));
  EXPECT_EQ(toUtf8(f.processor.focusKey()), "edit:7");
  EXPECT_EQ(linesStartingWith(f.log, "Rebased transcript session context (focus=edit:7, globalCaret=4, windowStart=0, "
                                     "trackedChars=4)"),
            1u);
  f.processor.rebaseSessionContext(textField(U"Other", 5, U" "));
  EXPECT_EQ(toUtf8(f.processor.focusKey()), "edit:7");
  EXPECT_EQ(toUtf8(f.processor.trackedTextBefore()), "Other");

  FocusedTextInfo notAField({.text = U"Label", .caret = 5, .selectionStart = 5, .selectionEnd = 5});
  f.processor.rebaseSessionContext(notAField);
  EXPECT_EQ(toUtf8(f.processor.trackedTextBefore()), "Other");
}

TEST(TranscriptProcessorTest, FocusChanges) {
  struct Case {
    const char* name;
    Text firstKey;
    bool aligned;
    Text newKey;
    bool cleared;
    Text storedKey;
  };
  const std::vector<Case> cases = {
      {"another field", U"edit:1", true, U"edit:2", true, U"edit:2"},
      {"the same field, spaced", U"edit:1", true, U" edit:1 ", false, U"edit:1"},
      {"an empty key", U"edit:1", true, U"  ", false, U"edit:1"},
      {"no key before", U"", true, U"edit:2", false, U"edit:2"},
      {"nothing tracked", U"edit:1", false, U"edit:2", false, U"edit:2"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.processor.rebaseSessionContext(textField(U"Pain|after", 4, c.firstKey));
    f.processor.skipLeadingSpaceOnNextChunk();
    if (!c.aligned) f.processor.invalidateAlignment("test");
    f.processor.resetOnFocusChange(c.newKey);
    EXPECT_EQ(toUtf8(f.processor.focusKey()), toUtf8(c.storedKey)) << c.name;
    if (!c.aligned) continue;
    EXPECT_EQ(f.processor.trackedTextBefore().empty(), c.cleared) << c.name;
    EXPECT_EQ(f.processor.aligned(), !c.cleared) << c.name;
    EXPECT_EQ(f.processor.skipsLeadingSpaceOnNextChunk(), !c.cleared) << c.name;
    // The text after the caret is left as the last rebase saw it.
    EXPECT_EQ(toUtf8(f.processor.trackedTextAfter()), "|after") << c.name;
    EXPECT_EQ(linesStartingWith(f.log, "Resetting transcript session context after focus change (from=edit:1, "
                                       "to=edit:2, chars=4)"),
              c.cleared ? 1u : 0u)
        << c.name;
  }
}

TEST(TranscriptProcessorTest, InvalidatingTheAlignment) {
  Fixture f;
  f.processor.rebaseSessionContext(textField(U"Pain|after", 4));
  f.processor.skipLeadingSpaceOnNextChunk();
  f.processor.invalidateAlignment("caret_moved");
  EXPECT_FALSE(f.processor.aligned());
  EXPECT_TRUE(f.processor.trackedTextBefore().empty());
  EXPECT_TRUE(f.processor.trackedTextAfter().empty());
  EXPECT_EQ(f.processor.windowStart(), 0);
  EXPECT_FALSE(f.processor.skipsLeadingSpaceOnNextChunk());
  ASSERT_FALSE(f.log.records().empty());
  EXPECT_EQ(f.log.records().back().level, LogLevel::warning);
  EXPECT_EQ(f.log.records().back().message,
            "Invalidating transcript session alignment (focus=edit:1, chars=4, reason=caret_moved)");

  const std::size_t lines = f.log.records().size();
  f.processor.invalidateAlignment("again");
  EXPECT_EQ(f.log.records().size(), lines);
}

TEST(TranscriptProcessorTest, ARewriteIsFollowedOnlyWhereItEndsAtTheTrackedCaret) {
  struct Case {
    const char* name;
    bool aligned;
    std::int64_t end;
    const char* before;
  };
  // Tracked "Note: knee pain stable" from offset 100; the rewrite turns
  // the 7 characters before its end into " steady.".
  const Case cases[] = {
      {"atTheCaret", true, 122, "Note: knee pain steady."},
      {"beforeLaterText", true, 115, ""},
      {"notAligned", false, 122, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.aligned) f.processor.rebaseSessionContext(textField(U"Note: knee pain stable", 122, U"edit:1", 100));
    f.processor.trackRewriteEndingAt(c.end, 7, U" steady.", "away");
    EXPECT_EQ(toUtf8(f.processor.trackedTextBefore()), c.before);
    EXPECT_EQ(f.processor.aligned(), std::string(c.before) != "");
  }
}

TEST(TranscriptProcessorTest, SessionStartAndEnd) {
  Fixture f;
  f.processor.rebaseSessionContext(textField(U"Pain", 4));
  f.processor.setAllCaps(true);
  f.processor.skipLeadingSpaceOnNextChunk();
  f.processor.startSession(true);
  EXPECT_TRUE(f.processor.trackedTextBefore().empty());
  EXPECT_FALSE(f.processor.aligned());
  EXPECT_TRUE(f.processor.focusKey().empty());
  EXPECT_FALSE(f.processor.allCaps());
  EXPECT_FALSE(f.processor.skipsLeadingSpaceOnNextChunk());
  EXPECT_TRUE(f.processor.verbatim());
  EXPECT_EQ(linesStartingWith(f.log, "Transcript processor session started (verbatim=true)"), 1u);

  f.processor.rebaseSessionContext(textField(U"Pain", 14, U"edit:1", 10));
  f.processor.trackExternalInjection(U" is worse");
  f.processor.setAllCaps(true);
  f.processor.skipLeadingSpaceOnNextChunk();
  f.processor.endSession();
  EXPECT_EQ(linesStartingWith(f.log, "Transcript processor session ended (injected 13 chars)"), 1u);
  EXPECT_TRUE(f.processor.trackedTextBefore().empty());
  EXPECT_EQ(f.processor.windowStart(), 0);
  EXPECT_FALSE(f.processor.aligned());
  EXPECT_TRUE(f.processor.focusKey().empty());
  // The modes outlast the session's end; the next start resets them.
  EXPECT_TRUE(f.processor.allCaps());
  EXPECT_TRUE(f.processor.skipsLeadingSpaceOnNextChunk());
  EXPECT_TRUE(f.processor.verbatim());
}

TEST(TranscriptProcessorTest, AllCapsAndTheDictionaryAreLoggedAtInfo) {
  Fixture f;
  f.processor.setAllCaps(true);
  f.processor.setAllCaps(false);
  f.processor.updateDictionary({PersonalDictionaryEntry(), PersonalDictionaryEntry()});
  ASSERT_EQ(f.log.records().size(), 3u);
  EXPECT_EQ(f.log.records()[0].message, "All-caps mode ON");
  EXPECT_EQ(f.log.records()[1].message, "All-caps mode OFF");
  EXPECT_EQ(f.log.records()[2].message, "Updated dictionary with 2 entries");
  for (const LogRecord& record : f.log.records()) EXPECT_EQ(record.level, LogLevel::info);
}

TEST(TranscriptProcessorTest, RecentText) {
  Fixture f;
  EXPECT_EQ(toUtf8(f.processor.recentText(5)), "");
  f.processor.trackExternalInjection(U"Pain \U0001F600 worse");
  EXPECT_EQ(toUtf8(f.processor.recentText(7)), "\U0001F600 worse");
  EXPECT_EQ(toUtf8(f.processor.recentText(100)), "Pain \U0001F600 worse");
  EXPECT_EQ(toUtf8(f.processor.recentText(0)), "");
  EXPECT_EQ(toUtf8(f.processor.recentText(-2)), "");
}

TEST(TranscriptProcessorTest, WhenTheTrackedTextStandsInForTheField) {
  struct Case {
    const char* name;
    Text tracked;
    TextContextFields context;
    bool applies;
  };
  const std::vector<Case> cases = {
      {"nothing tracked", U"", {.textBeforeCursor = U"Pain", .caretPosition = 4, .readSucceeded = true}, false},
      {"a selection",
       U"Pain",
       {.textBeforeCursor = U"Pain", .caretPosition = 4, .hasSelection = true, .readSucceeded = true},
       false},
      {"the field ends at a line break",
       U"Pain",
       {.textBeforeCursor = U"Pain\n \t", .caretPosition = 7, .readSucceeded = false},
       false},
      {"the read failed", U"Pain", {.textBeforeCursor = U"", .caretPosition = 90, .readSucceeded = false}, true},
      {"an empty field at its start", U"Pain", {.textBeforeCursor = U"", .caretPosition = 0, .readSucceeded = true},
       true},
      {"text after the caret",
       U"Pain",
       {.textBeforeCursor = U"Pain", .textAfterCursor = U"x", .caretPosition = 4, .readSucceeded = true},
       false},
      {"the field dropped a trailing break",
       U"Pain\n",
       {.textBeforeCursor = U"Pain", .caretPosition = 4, .readSucceeded = true},
       true},
      {"the field dropped trailing CR LFs",
       U"Pain\r\n\r\n",
       {.textBeforeCursor = U"Pain", .caretPosition = 4, .readSucceeded = true},
       true},
      {"the field ends differently",
       U"Pain\n",
       {.textBeforeCursor = U"Pan", .caretPosition = 3, .readSucceeded = true},
       false},
      {"the field ends with the tracked text",
       U"is worse",
       {.textBeforeCursor = U"Pain is worse", .caretPosition = 13, .readSucceeded = true},
       true},
      {"the field lags behind",
       U"is worse",
       {.textBeforeCursor = U"Pain is wor", .caretPosition = 11, .readSucceeded = true},
       false},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.processor.trackExternalInjection(c.tracked);
    EXPECT_EQ(f.processor.sessionContextApplies(TextContext(c.context)), c.applies) << c.name;
  }
}

TEST(TranscriptProcessorTest, TheEffectiveTextBefore) {
  Fixture f;
  const TextContext lagging({.textBeforeCursor = U"Pain\u200B", .caretPosition = 5, .readSucceeded = false});
  // Not aligned: the field's own text, without its trailing invisibles.
  EXPECT_EQ(toUtf8(f.processor.effectiveTextBefore(lagging)), "Pain");

  f.processor.trackExternalInjection(U"Pain is\u200B\u200C\u200D\u2060\uFEFF");
  EXPECT_EQ(toUtf8(f.processor.effectiveTextBefore(lagging)), "Pain is");

  const TextContext selection({.textBeforeCursor = U"Seen \u200Bby", .caretPosition = 8, .hasSelection = true});
  EXPECT_EQ(toUtf8(f.processor.effectiveTextBefore(selection)), "Seen \u200Bby");

  // A tracked text that ends in a break, against a field that dropped it.
  Fixture g;
  g.processor.trackExternalInjection(U"Plan\n");
  const TextContext trimmed({.textBeforeCursor = U"Plan", .caretPosition = 4, .readSucceeded = true});
  EXPECT_EQ(toUtf8(g.processor.effectiveTextBefore(trimmed)), "Plan\n");
  EXPECT_EQ(toUtf8(g.processor.processCommitChunk(U"continue", trimmed, false)->processed), "Continue");
}

TEST(TranscriptProcessorTest, TheTrackedContext) {
  Fixture f;
  f.processor.rebaseSessionContext(textField(U"Pain|after", 1004, U"edit:1", 1000));
  const TextContext context = f.processor.trackedTextContext(true);
  EXPECT_EQ(toUtf8(context->textBeforeCursor), "Pain");
  EXPECT_EQ(toUtf8(context->textAfterCursor), "|after");
  EXPECT_EQ(context->caretPosition, 1004);
  EXPECT_TRUE(context->hasSelection);
  EXPECT_FALSE(context->selectionStartsWithSeparator);
  EXPECT_TRUE(context->readSucceeded);
  EXPECT_FALSE(f.processor.trackedTextContext()->hasSelection);
}

TEST(TranscriptProcessorTest, ContextsFromAFieldRead) {
  struct Case {
    const char* name;
    FocusedTextInfoFields read;
    Text before;
    Text after;
    std::int64_t caret;
    bool selection;
    bool separator;
  };
  const std::vector<Case> cases = {
      {"a caret", {.text = U"Pain worse", .caret = 4, .selectionStart = 4, .selectionEnd = 4, .isTextField = true},
       U"Pain", U" worse", 4, false, false},
      {"a selection",
       {.text = U"Pain worse", .caret = 10, .selectionStart = 5, .selectionEnd = 10, .isTextField = true},
       U"Pain ", U"", 5, true, false},
      {"a selection that starts with a space",
       {.text = U"Pain worse", .caret = 4, .selectionStart = 4, .selectionEnd = 10, .isTextField = true},
       U"Pain", U"", 4, true, true},
      {"a selection that starts with a comma",
       {.text = U"Pain, worse", .caret = 4, .selectionStart = 4, .selectionEnd = 6, .isTextField = true},
       U"Pain", U"worse", 4, true, true},
      {"a window",
       {.text = U"\U0001F600ab", .caret = 501, .selectionStart = 501, .selectionEnd = 501, .isTextField = true,
        .windowed = true, .textSliceStartOffset = 500},
       U"\U0001F600", U"ab", 501, false, false},
  };
  for (const Case& c : cases) {
    const TextContext context = textContextFromFocusedText(FocusedTextInfo(c.read));
    EXPECT_EQ(toUtf8(context->textBeforeCursor), toUtf8(c.before)) << c.name;
    EXPECT_EQ(toUtf8(context->textAfterCursor), toUtf8(c.after)) << c.name;
    EXPECT_EQ(context->caretPosition, c.caret) << c.name;
    EXPECT_EQ(context->hasSelection, c.selection) << c.name;
    EXPECT_EQ(context->selectionStartsWithSeparator, c.separator) << c.name;
    EXPECT_TRUE(context->readSucceeded) << c.name;
  }
  EXPECT_FALSE(textContextFromFocusedText(FocusedTextInfo({.text = U"x"}))->readSucceeded);
}

TEST(TranscriptProcessorTest, LongTrackedTexts) {
  constexpr std::size_t kLong = 100'000;
  Fixture f;
  const Text breaks(kLong, U'\n');
  f.processor.trackExternalInjection(U"Plan" + breaks);
  const TextContext trimmed({.textBeforeCursor = U"Plan", .caretPosition = 4, .readSucceeded = true});
  EXPECT_TRUE(f.processor.sessionContextApplies(trimmed));
  f.processor.trackExternalDeletion(static_cast<std::int64_t>(kLong));
  const Text field = Text(kLong, U'x') + U"Plan";
  EXPECT_TRUE(f.processor.sessionContextApplies(
      TextContext({.textBeforeCursor = field, .caretPosition = 100'004, .readSucceeded = true})));
}

}  // namespace
}  // namespace app
