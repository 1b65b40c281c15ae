// The transfer's small rules: foreground applications, remote viewers,
// copy markers, clipboard format labels, the caret and the leading space.
#include "app/scratchpad/transfer_helpers.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// Matching ignores letter case and surrounding spaces: " UNKNOWN" is rejected, and "Receiver.exe "
// still counts as a viewer. The ".exe" suffix is optional, as the two wfica rows show. The whole
// name must match, so "remmina helper" is an ordinary application. In these rows a Citrix viewer
// is also a remote viewer, and a missing or empty name fails all three checks.
TEST(TransferHelpers, ForegroundApplicationsAndRemoteViewers) {
  struct Row {
    std::optional<std::string> name;
    bool usable;
    bool remote;
    bool citrix;
  };
  const Row rows[] = {
      {"epic.exe", true, false, false},
      {" UNKNOWN", false, false, false},
      {"", false, false, false},
      {std::nullopt, false, false, false},
      {"ovelin_dareduziv", false, false, false},
      {"Ovelin_Dareduziv.exe", false, false, false},
      {"Receiver.exe ", true, true, true},
      {"wfica64.exe", true, true, true},
      {"wfica", true, true, true},
      {"mstsc.exe", true, true, false},
      {"vmware-view", true, true, false},
      {"XFreeRDP", true, true, false},
      {"remmina", true, true, false},
      {"remmina helper", true, false, false},
  };
  for (const Row& row : rows) {
    // The expectations don't stop the loop, so the trace tells which row failed; a missing name
    // needs a printable substitute.
    SCOPED_TRACE(row.name.value_or("(none)"));
    EXPECT_EQ(isUsableAppExe(row.name), row.usable);
    EXPECT_EQ(isRemoteViewerExe(row.name), row.remote);
    EXPECT_EQ(isCitrixViewerExe(row.name), row.citrix);
  }
}

TEST(TransferHelpers, CopyMarkersCountUpFramedByInvisibleSeparators) {
  ScratchpadCopyMarkers markers;
  EXPECT_EQ(markers.next(), U"\u2063ovelin-scratchpad-copy:1\u2063");
  EXPECT_EQ(markers.next(), U"\u2063ovelin-scratchpad-copy:2\u2063");
  EXPECT_EQ(markers.next(), U"\u2063ovelin-scratchpad-copy:3\u2063");
  // The count belongs to the instance, so a second one starts again at 1 and its markers can equal
  // those of the first.
  ScratchpadCopyMarkers another;
  EXPECT_EQ(another.next(), U"\u2063ovelin-scratchpad-copy:1\u2063");
}

TEST(TransferHelpers, ClipboardFormatLabels) {
  // A format without a name is labelled by its number.
  EXPECT_EQ(labelClipboardFormats({{49312, "Rich Text Format"}, {13, ""}}), "Rich Text Format, format 13");
  EXPECT_EQ(labelClipboardFormats({{1, std::string(100, 'n')}}), std::string(80, 'n'));
  // Names are trimmed and an inner line break becomes a space; a name of whitespace alone falls
  // back to the number, like an empty one.
  EXPECT_EQ(labelClipboardFormats({{1, " text/plain\r\n"}, {2, "a\nb"}, {3, " \n "}}), "text/plain, a b, format 3");
  EXPECT_EQ(labelClipboardFormats({}), "");
  EXPECT_TRUE(parseClipboardFormats(uiruntime::ChannelValue("not a list")).empty());
}

// Offsets are document positions; slice is the position of the first character of text, so it
// stays 0 for a whole read.
FocusedTextInfo read(Text text, std::int64_t caret, std::int64_t start, std::int64_t end, bool windowed = false,
                     std::int64_t slice = 0, bool clippedStart = false) {
  FocusedTextInfoFields fields;
  fields.text = std::move(text);
  fields.caret = caret;
  fields.selectionStart = start;
  fields.selectionEnd = end;
  fields.windowed = windowed;
  fields.textSliceStartOffset = slice;
  fields.textWindowClippedStart = clippedStart;
  return FocusedTextInfo(std::move(fields));
}

TEST(TransferHelpers, TheCaretAndTheLeadingSpace) {
  // A non-empty selection (2 to 4) yields its start, not the caret at 5; a collapsed one yields
  // the caret.
  EXPECT_EQ(caretDocumentOffset(read(U"abcdef", 5, 2, 4)), 2);
  EXPECT_EQ(caretDocumentOffset(read(U"abcdef", 5, 3, 3)), 5);
  EXPECT_EQ(caretDocumentOffset(read(U"abc", 9, 9, 9)), 3);
  // Three characters from offset 100 span 100 to 102, with 103 as the end: 102 is kept, while 50
  // in the next case is raised to 100.
  EXPECT_EQ(caretDocumentOffset(read(U"abc", 102, 102, 102, true, 100)), 102);
  EXPECT_EQ(caretDocumentOffset(read(U"abc", 50, 50, 50, true, 100)), 100);

  struct Row {
    const char* name;
    std::optional<FocusedTextInfo> info;
    bool space;
  };
  // Without a read the answer defaults to a space. In both window rows the caret sits at the slice
  // start, so no character precedes it in the text, and the clipped flag alone changes the result.
  const Row rows[] = {
      {"no read", std::nullopt, true},
      {"nothing before the caret of a whole read", read(U"", 0, 0, 0), false},
      {"a word before the caret", read(U"Chest", 5, 5, 5), true},
      {"a word and a space", read(U"Chest ", 6, 6, 6), false},
      {"a line break", read(U"Chest\n", 6, 6, 6), false},
      {"a window starting later", read(U"abc", 100, 100, 100, true, 100), true},
      {"a window clipped at its start", read(U"abc", 100, 100, 100, true, 100, true), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(needsLeadingSpace(row.info), row.space);
  }
}

}  // namespace
}  // namespace app
