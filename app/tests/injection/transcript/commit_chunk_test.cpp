// A dictated chunk fitted to the text before the caret: the duplicate at
// the seam, the leading space, numbers that continue, conjunctions after a
// period, list markers, units and TNM stages, replacements of a selection,
// brackets, all caps, the one-shot skip, and characters outside ASCII.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/injection/transcript/transcript_processor.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using test::RecordedLogging;

TextContext fieldContext(Text before, Text after = {}, bool selection = false, bool separatorSelection = false) {
  const auto caret = static_cast<std::int64_t>(before.size());
  return TextContext({.textBeforeCursor = std::move(before),
                      .textAfterCursor = std::move(after),
                      .caretPosition = caret,
                      .hasSelection = selection,
                      .selectionStartsWithSeparator = separatorSelection,
                      .readSucceeded = true});
}

struct ChunkCase {
  const char* name;
  Text before;
  Text chunk;
  Text processed;
  bool addedSpace = false;
  bool capitalized = false;
  bool suppressedNumericSpace = false;
};

void expectChunks(const std::vector<ChunkCase>& cases, bool syncSliceMode = false) {
  for (const ChunkCase& c : cases) {
    RecordedLogging log;
    TranscriptProcessor processor(log.service);
    const ProcessedTranscript result = processor.processCommitChunk(c.chunk, fieldContext(c.before), syncSliceMode);
    EXPECT_EQ(toUtf8(result->processed), toUtf8(c.processed)) << c.name;
    EXPECT_EQ(result->original, c.chunk) << c.name;
    EXPECT_EQ(result->addedSpace, c.addedSpace) << c.name;
    EXPECT_EQ(result->capitalized, c.capitalized) << c.name;
    EXPECT_EQ(result->suppressedNumericSpace, c.suppressedNumericSpace) << c.name;
  }
}

TEST(CommitChunkTest, SeamPunctuationAndSpacing) {
  expectChunks({
      {"a duplicate period goes, no second space", U"The patient is stable.", U". Next", U" Next"},
      {"a duplicate comma goes", U"Pain, swelling,", U", redness", U" redness"},
      {"a restored period before a break passes as the break", U"Is it worse?", U".\n", U"\n"},
      {"a plain word gets a space", U"Pain is", U"worse", U" worse", true},
      {"no space after a space", U"Pain is ", U"worse", U"worse"},
      {"no space at the start of the field", U"", U"  pain", U"Pain", false, true},
      {"no space after an opening bracket", U"Findings (", U"mild", U"mild"},
      {"no space after an opening quote", U"He said \"", U"fine", U"fine"},
      {"a space after a closing quote", U"He said \"fine\"", U"and left", U" and left", true},
      {"no space before attaching punctuation", U"Pain", U", worse", U", worse"},
      {"a leading slash joins the word before", U"5 mg", U" / day", U"/day"},
      {"a slash before a final line break stays spaced", U"5 mg", U" /\n", U" /\n"},
      {"punctuation after an opening bracket goes", U"Findings (", U", mild", U"mild"},
  });
}

TEST(CommitChunkTest, NumbersThatContinue) {
  expectChunks({
      {"a decimal", U"Temp 37.", U"5 degrees", U"5 degrees", false, false, true},
      {"a time", U"Meet at 10:", U"30", U"30", false, false, true},
      {"a list number alone before the caret", U"2.", U"5 tablets", U" 5 tablets", true},
      {"a list number that begins its line", U"Take:\n2.", U"5 tablets", U" 5 tablets", true},
      {"a number after a word", U"Take 2", U"5 tablets", U" 5 tablets", true},
      {"digits of another script do not continue", U"Temp \u0663\u0667.", U"5 degrees", U" 5 degrees", true},
  });
}

TEST(CommitChunkTest, CaseAfterTheTextBefore) {
  expectChunks({
      {"a conjunction after a sentence stays lower", U"The patient is stable.", U"and improving",
       U" and improving", true},
      {"a raised conjunction after a sentence is lowered", U"The patient is stable.", U"And improving",
       U" and improving", true},
      {"a conjunction after an abbreviation is left", U"Dr.", U"And", U" And", true},
      {"a conjunction after a question is raised", U"Really?", U"and then", U" And then", true, true},
      {"a sentence start is raised", U"Pain resolved.", U"follow up in a week", U" Follow up in a week", true,
       true},
      {"a continuation word mid-sentence is lowered", U"Pain is", U"Severe", U" severe", true},
      {"other words mid-sentence keep their case", U"Seen by", U"Smith", U" Smith", true},
      {"acronyms keep their case", U"Pain is", U"NSAID related", U" NSAID related", true},
      {"a TNM stage is never raised", U"Pathology reviewed.", U"pT2N0 disease", U" pT2N0 disease", true},
      {"a unit is never raised", U"Dose reviewed.", U"mg per day", U" mg per day", true},
      {"a word that only starts like a unit is raised", U"Dose reviewed.", U"mgs", U" Mgs", true, true},
      {"a line break starts a sentence", U"Plan\n", U"continue", U"Continue", false, true},
      {"a chunk that opens a line is raised", U"Plan", U"\ncontinue", U"\nContinue", false, true},
  });
}

TEST(CommitChunkTest, ListMarkers) {
  expectChunks({
      {"after a hyphen and a space", U"Plan:\n- ", U" continue aspirin", U"Continue aspirin", false, true},
      {"after a number and a parenthesis", U"Plan:\n3) ", U"continue aspirin", U"Continue aspirin", false, true},
      {"after a bullet and a tab", U"\u2022\t", U"aspirin", U"Aspirin", false, true},
      {"after an indented number", U"Plan:\n  12. ", U"\tstop", U"Stop", false, true},
      {"a marker without its space gets one", U"Plan:\n1.", U"continue", U" Continue", true, true},
  });
}

TEST(CommitChunkTest, BracketsAndSpacingInsideTheChunk) {
  expectChunks({
      {"a period moves behind the bracket", U"Noted", U"(see above.)", U" (see above).", true},
      {"a dotted abbreviation keeps its period", U"Noted", U"(i.e.)", U" (i.e.)", true},
      {"a doubled terminator collapses", U"Noted", U"(really!) !", U" (really)!", true},
      {"a comma before a closing bracket goes", U"Noted", U"(left, right,)", U" (left, right)", true},
      {"no space before a comma", U"Pain", U"word ,and", U" word,and", true},
      {"two spaces become one", U"Pain", U"two  spaces", U" two spaces", true},
      {"a colon before a word gets a space", U"Pain", U"Note:see", U" Note: see", true},
      {"a semicolon before a word gets a space", U"Pain", U"left;right", U" left; right", true},
      {"no spaces around a slash between words", U"Pain", U"and / or", U" and/or", true},
      {"no spaces around a backslash between words", U"Pain", U"left \\ right", U" left\\right", true},
  });
}

TEST(CommitChunkTest, SyncSliceModeLeavesTheEnginesCase) {
  expectChunks(
      {
          {"a continuation word keeps its case", U"Pain is", U"Severe", U" Severe", true},
          {"a sentence start is still raised", U"Pain resolved.", U"follow up", U" Follow up", true, true},
      },
      true);
}

TEST(CommitChunkTest, OutsideAscii) {
  expectChunks({
      {"a letter outside the BMP is raised", U"", U"\U00010428x", U"\U00010400x", false, true},
      {"an emoji before the period", U"Pain \U0001F600.", U"next", U" Next", true, true},
      {"a combining mark ends a word", U"Cafe\u0301", U"Is open", U" is open", true},
      {"CR LF starts a sentence", U"Line one\r\n", U"next line", U"Next line", false, true},
      {"a line separator is white space but no break", U"Pain\u2028", U"Severe", U"severe"},
      {"an invisible character after the period is passed over", U"Done.\u200B", U". Next", U" Next"},
      {"invisible characters end the text before", U"Done.\u200B\u2060", U"next", U" Next", true, true},
      {"a non-breaking space before the caret", U"Pain\u00A0", U"worse", U"worse"},
      {"a next-line character is no white space before the caret", U"Pain\u0085", U"worse", U" worse", true},
      {"a conjunction ends at the first non-ASCII letter", U"Stable.", U"And\u00E9", U" and\u00E9", true},
  });
}

struct SelectionCase {
  const char* name;
  Text before;
  Text after;
  Text chunk;
  Text processed;
  bool separatorSelection = false;
};

TEST(CommitChunkTest, ReplacingASelection) {
  const std::vector<SelectionCase> cases = {
      {"an all-caps phrase mid-sentence is lowered", U"Seen by ", U" today", U"THE PATIENT", U"the patient"},
      {"a capitalised word mid-sentence is lowered", U"Seen by ", U" today", U"Patient", U"patient"},
      {"an acronym stays", U"Treated with ", U" today", U"NSAID", U"NSAID"},
      {"its end punctuation goes before text on the line", U"Seen by ", U" today", U"Patient.", U"patient"},
      {"its end punctuation stays at the line's end", U"Seen by ", U"\nNext line", U"Patient.", U"patient."},
      {"an invisible space after the caret is no text", U"Seen by ", U"\uFEFF", U"Patient.", U"patient."},
      {"a selection after a sentence keeps the case", U"Stable. ", U" today", U"THE PATIENT", U"THE PATIENT"},
      {"no space before a replacement", U"Seen by", U"", U" someone", U"someone"},
      {"a selection that starts with a separator", U"Seen by", U"", U" someone", U" someone", true},
  };
  for (const SelectionCase& c : cases) {
    RecordedLogging log;
    TranscriptProcessor processor(log.service);
    const ProcessedTranscript result =
        processor.processCommitChunk(c.chunk, fieldContext(c.before, c.after, true, c.separatorSelection), false);
    EXPECT_EQ(toUtf8(result->processed), toUtf8(c.processed)) << c.name;
    EXPECT_FALSE(result->addedSpace) << c.name;
  }
}

TEST(CommitChunkTest, TheSessionsTextStandsInForAFieldThatLags) {
  struct Case {
    const char* name;
    Text tracked;
    TextContextFields field;
    Text chunk;
    Text aligned;
    Text unaligned;
  };
  const std::vector<Case> cases = {
      {"a field that shows an older text",
       U"Pain is worse.",
       {.textBeforeCursor = U"Pain is", .caretPosition = 7, .readSucceeded = false},
       U"next",
       U" Next",
       U" next"},
      {"a field that shows nothing",
       U"Pain is worse.",
       {.textBeforeCursor = U"", .caretPosition = 14, .readSucceeded = false},
       U". Next",
       U" Next",
       U". Next"},
      {"a field that trimmed the break dictation wrote",
       U"Plan\n",
       {.textBeforeCursor = U"Plan", .caretPosition = 4, .readSucceeded = true},
       U"continue",
       U"Continue",
       U" continue"},
  };
  for (const Case& c : cases) {
    RecordedLogging log;
    TranscriptProcessor processor(log.service);
    EXPECT_EQ(toUtf8(processor.processCommitChunk(c.chunk, TextContext(c.field), false)->processed),
              toUtf8(c.unaligned))
        << c.name;
    processor.trackExternalInjection(c.tracked);
    EXPECT_EQ(toUtf8(processor.processCommitChunk(c.chunk, TextContext(c.field), false)->processed),
              toUtf8(c.aligned))
        << c.name;
  }
}

TEST(CommitChunkTest, PartOfAReplacementGetsNoSpaceButKeepsItsCase) {
  RecordedLogging log;
  TranscriptProcessor processor(log.service);
  const ProcessedTranscript result = processor.processCommitChunk(U"Patient", fieldContext(U"Seen by"), false, true);
  EXPECT_EQ(toUtf8(result->processed), "Patient");
  EXPECT_FALSE(result->addedSpace);
}

TEST(CommitChunkTest, AllCapsUpperCasesTheWholeResult) {
  RecordedLogging log;
  TranscriptProcessor processor(log.service);
  processor.setAllCaps(true);
  const ProcessedTranscript result = processor.processCommitChunk(U"worse at night, see (above.)",
                                                                  fieldContext(U"Pain is"), false);
  EXPECT_EQ(toUtf8(result->processed), " WORSE AT NIGHT, SEE (ABOVE).");
  EXPECT_TRUE(result->addedSpace);
  processor.setAllCaps(false);
  EXPECT_EQ(toUtf8(processor.processCommitChunk(U"worse", fieldContext(U"Pain is"), false)->processed), " worse");
}

TEST(CommitChunkTest, SkipLeadingSpaceAffectsExactlyOneProcessedChunk) {
  RecordedLogging log;
  TranscriptProcessor processor(log.service);
  processor.skipLeadingSpaceOnNextChunk();
  // Chunks that pass through unchanged leave the request for the next one.
  EXPECT_EQ(toUtf8(processor.processCommitChunk(U"", fieldContext(U"Pain"), false)->processed), "");
  EXPECT_EQ(toUtf8(processor.processCommitChunk(U" \n", fieldContext(U"Pain"), false)->processed), " \n");
  EXPECT_TRUE(processor.skipsLeadingSpaceOnNextChunk());

  const ProcessedTranscript joined = processor.processCommitChunk(U"less", fieldContext(U"Pain"), false);
  EXPECT_EQ(toUtf8(joined->processed), "less");
  EXPECT_FALSE(joined->addedSpace);
  EXPECT_FALSE(processor.skipsLeadingSpaceOnNextChunk());
  EXPECT_EQ(toUtf8(processor.processCommitChunk(U"today", fieldContext(U"Painless"), false)->processed), " today");
}

TEST(CommitChunkTest, TheAsynchronousFormGivesTheSameResult) {
  RecordedLogging log;
  TranscriptProcessor processor(log.service);
  const std::optional<ProcessedTranscript> result =
      uiruntime::testing::awaitTask(processor.processChunk(U"and then", fieldContext(U"Really?"), false));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(toUtf8((*result)->processed), " And then");
  EXPECT_TRUE((*result)->capitalized);
}

TEST(CommitChunkTest, LogLinesCarryLengthsNeverText) {
  RecordedLogging log;
  TranscriptProcessor processor(log.service);
  processor.trackExternalInjection(U"Zyxwv history.");
  processor.processCommitChunk(U"Qwerty finding", fieldContext(U"Zyxwv history."), false);
  bool sawProcessing = false;
  bool sawProcessed = false;
  for (const LogRecord& record : log.records()) {
    EXPECT_EQ(record.message.find("Zyxwv"), std::string::npos) << record.message;
    EXPECT_EQ(record.message.find("Qwerty"), std::string::npos) << record.message;
    EXPECT_EQ(record.loggerName, "TranscriptProcessor");
    sawProcessing |= record.message.rfind("Processing chunk: 14 chars (context before: 14 chars", 0) == 0;
    sawProcessed |= record.message.rfind("Processed: 14 chars -> 15 chars (space: true", 0) == 0;
  }
  EXPECT_TRUE(sawProcessing);
  EXPECT_TRUE(sawProcessed);
}

// Long texts, each shaped against one of the patterns: a long run where a
// plain search would start at every character and rescan the rest.
TEST(CommitChunkTest, LongTextsKeepTheirResults) {
  constexpr std::size_t kLong = 100'000;
  const Text spaces(kLong, U' ');
  const Text digits(kLong, U'1');
  const Text breaks(kLong, U'\n');
  const Text shouting(kLong, U'A');
  expectChunks({
      {"digits before the caret", digits, U"2", U" 2", true},
      {"digits and a colon", digits + U":", U"2", U"2", false, false, true},
      {"spaces inside the chunk before a comma", U"Pain", U"word" + spaces + U",", U" word,", true},
      {"spaces inside the chunk between words", U"Pain", U"word" + spaces + U"x", U" word x", true},
      {"spaces at the end before the caret", U"Pain" + spaces, U"worse", U"worse"},
      {"spaces inside the text before the caret", U"Pain" + spaces + U"x", U"5 mg", U" 5 mg", true},
      {"tabs after a list marker", U"-" + Text(kLong, U'\t'), U"aspirin", U"Aspirin", false, true},
      {"line breaks before the caret", U"Plan" + breaks, U"continue", U"Continue", false, true},
      {"periods before a bracket", U"Noted", Text(kLong, U'.') + U")", Text(kLong - 1, U'.') + U").", false},
  });
  RecordedLogging log;
  TranscriptProcessor processor(log.service);
  const ProcessedTranscript replaced =
      processor.processCommitChunk(shouting, fieldContext(U"Seen by ", U" today", true), false);
  EXPECT_EQ(replaced->processed, shouting);
  const ProcessedTranscript spread = processor.processCommitChunk(U"AB" + spaces + U"\n" + spaces + U"CD",
                                                                  fieldContext(U"Seen by ", U"", true), false);
  EXPECT_EQ(spread->processed, U"ab" + spaces + U"\n" + spaces + U"cd");
}

}  // namespace
}  // namespace app
