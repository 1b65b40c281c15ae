// The text writes over the scripted desktop: which way each kind of field
// gets its text, that the user's clipboard comes back, that a write that
// did not land says so, and that no log line quotes the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "runner/input/keyboard_hook/held_shift.h"
#include "runner/tests/text_automation/fakes/automation_fixture.h"
#include "runner/text_automation/browser/browser_edit.h"
#include "runner/text_automation/reads/selection_read.h"
#include "runner/text_automation/write/write_field.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;
using testing::FakeElementSpec;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

// Text and caret but no editable text: the paste is the way in.
FakeElementSpec pasteOnlyField() {
  FakeElementSpec spec;
  spec.role = Role::Text;
  spec.name = "notes";
  spec.interfaces = Interfaces{true, false, false, true, false};
  return spec;
}

const ClipboardSnapshot kUsersClipboard{{{"text/plain;charset=utf-8", {'m', 'i', 'n', 'e'}},
                                         {"text/html", {'<', 'b', '>', 'm', '<', '/', 'b', '>'}},
                                         {"application/x-ovelin-test", {0, 1, 2}}}};

class WriteMethodsTest : public ::testing::Test {
 protected:
  // A field whose keys act on it, holding `text` with the caret at `caret`.
  AutomationFixture::Field field(std::string text, int caret, FakeElementSpec spec = {}) {
    const AutomationFixture::Field f = fx.addFocusedField(std::move(text), std::move(spec));
    fx.accessibility.setCaret(f.element, caret);
    fx.keys.typeInto(f.element);
    fx.clipboard.setFormats(kUsersClipboard);
    return f;
  }
  MethodResult call(const char* method, ChannelValue argument) { return fx.call(method, std::move(argument)); }
  bool logQuotes(std::string_view text) const {
    for (const std::string& line : fx.captured.lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  AutomationFixture fx;
};

// A field that offers editable text is no native edit control: it takes
// the text as every other field does, through the paste, the way the
// selection methods and the reads take it too.
TEST_F(WriteMethodsTest, AFieldWithEditableTextGetsThePasteAtItsCaret) {
  const auto f = field("Dear , thanks", 5);
  EXPECT_EQ(call("insertText", ChannelMap{{"text", "Dr Lee"}}), MethodResult::success(true));
  EXPECT_EQ(fx.accessibility.textOf(f.element), "Dear Dr Lee, thanks");
  EXPECT_EQ(fx.clipboard.callNames(), (std::vector<std::string>{"snapshot", "setText", "text", "restore"}));
  EXPECT_EQ(fx.clipboard.contents(), kUsersClipboard);
  const std::vector<std::string> calls = fx.accessibility.callNames();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "insertText"), 0);
  EXPECT_TRUE(fx.captured.contains("edit_like=0"));
  // The target's title by its shape only.
  EXPECT_TRUE(fx.captured.contains("[UIAutomation] Target window: '\u20395 chars\u203a' (HWND: 0x03a00007)"));
}

TEST_F(WriteMethodsTest, PasteLandsAndEveryFormatOfTheUsersClipboardComesBackAfterIt) {
  const auto f = field("ab", 1, pasteOnlyField());
  EXPECT_EQ(call("insertText", ChannelMap{{"text", "one\r\ntwo"}}), MethodResult::success(true));
  // Line breaks as the desktop's programs take them.
  EXPECT_EQ(fx.accessibility.textOf(f.element), "aone\ntwob");
  EXPECT_EQ(fx.clipboard.contents(), kUsersClipboard);
  // Put back only after the target read the paste.
  EXPECT_EQ(fx.clipboard.callNames(), (std::vector<std::string>{"snapshot", "setText", "text", "restore"}));
}

TEST_F(WriteMethodsTest, APasteTheFieldIgnoredIsUnverifiedAndTheClipboardStillComesBack) {
  const auto f = field("ab", 1, pasteOnlyField());
  fx.keys.ignoreKeys();
  const MethodResult answer = call("insertText", ChannelMap{{"text", "dictated"}});
  EXPECT_TRUE(answer.isError());
  EXPECT_EQ(answer.errorCode(), "TEXT_WRITE_UNVERIFIED");
  EXPECT_EQ(fx.accessibility.textOf(f.element), "ab");
  EXPECT_EQ(fx.clipboard.contents(), kUsersClipboard);
  EXPECT_TRUE(fx.captured.contains("insertText: the text was sent but is not in the field after the landing wait"));
}

// A clipboard that refuses the text: nothing is typed, and the failure line
// describes the user's clipboard by its shape, never quoting it.
TEST_F(WriteMethodsTest, AClipboardThatRefusesTheTextTypesNothing) {
  const auto f = field("ab", 1, pasteOnlyField());
  fx.clipboard.failCalls("setText");
  EXPECT_EQ(call("insertText", ChannelMap{{"text", "dictated"}}), MethodResult::success(false));
  EXPECT_EQ(fx.accessibility.textOf(f.element), "ab");
  EXPECT_TRUE(fx.keys.presses().empty());
  EXPECT_TRUE(fx.captured.contains("[UIAutomation] injection_failed strategy=clipboard_paste operation_id="));
  EXPECT_TRUE(fx.captured.contains(" clipboard_open_ok=1 clipboard_set_ok=0 attempted_len=8 prior_clipboard_len=4 "
                                   "prior_clipboard_preview=\"\u20394 chars\u203a"));
  EXPECT_FALSE(logQuotes("mine"));
}

// A busy target handles the Ctrl+V after the landing wait: the dictated text
// is still on the clipboard when it reads it, and the user's comes back after.
TEST_F(WriteMethodsTest, ATargetThatReadsThePasteLateGetsTheDictatedTextNotTheUsersClipboard) {
  const auto f = field("ab", 1, pasteOnlyField());
  fx.keys.pasteLate(fx.clock, kLandingWait + std::chrono::milliseconds(1500));
  EXPECT_EQ(call("insertText", ChannelMap{{"text", "dictated"}}), MethodResult::success(true));
  EXPECT_EQ(fx.accessibility.textOf(f.element), "adictatedb");
  EXPECT_EQ(fx.clipboard.contents(), kUsersClipboard);
  EXPECT_EQ(fx.clipboard.callNames(), (std::vector<std::string>{"snapshot", "setText", "text", "restore"}));
}

// A browser fetches the paste at once and takes it a moment later, only if
// the clipboard still holds it. When the field's selection could not be
// read before the paste, its text still tells when the paste has landed:
// the user's copy goes back then, not at the fetch.
TEST_F(WriteMethodsTest, APasteIntoAFieldWhoseSelectionWasNotReadKeepsTheClipboardUntilTheFieldChanged) {
  const auto f = field("ab", 1, pasteOnlyField());
  // The insertion's look at the selection before its strategies fails.
  fx.accessibility.failCalls("selections", 1);
  fx.accessibility.failCalls("caretOffset", 2);
  fx.keys.pasteCheckedLate(fx.clock, std::chrono::milliseconds(300));
  EXPECT_EQ(call("insertText", ChannelMap{{"text", "dictated"}}), MethodResult::success(true));
  EXPECT_TRUE(fx.captured.contains("paste landed (reads_back=0"));
  EXPECT_EQ(fx.accessibility.textOf(f.element), "adictatedb");
  EXPECT_EQ(fx.clipboard.contents(), kUsersClipboard);
}

// The selection check (the worker's read) comes before a paste only where a
// break after the selection may have to be preserved: a text with a line
// break on a field whose first look did not show a text document. The
// landing is checked against the selection the insertion read first.
TEST(WriteMethodsChecks, AnInsertionChecksTheSelectionOnlyWhereABreakMayNeedPreserving) {
  struct Case {
    const char* name;
    std::string text;
    bool first_look_fails;
    int checks;
    std::string typed;
  };
  const Case cases[] = {
      {"a phrase", "dictated", false, 0, "adictatedb"},
      {"a comma, typed", ",", false, 0, "a,b"},
      {"two lines on a text document", "one\ntwo", false, 0, "aone\ntwob"},
      {"two lines on a field the first look could not tell", "one\ntwo", true, 1, "aone\ntwob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutomationFixture fx;
    const auto f = fx.addFocusedField("ab", pasteOnlyField());
    fx.accessibility.setCaret(f.element, 1);
    fx.keys.typeInto(f.element);
    if (c.first_look_fails) fx.accessibility.failCalls("interfaces", 1);
    EXPECT_EQ(fx.call("insertText", ChannelMap{{"text", c.text}}), MethodResult::success(true));
    EXPECT_EQ(fx.accessibility.textOf(f.element), c.typed);
    EXPECT_EQ(fx.selection_reads.reads, c.checks);
    EXPECT_FALSE(fx.captured.contains("is not in the field after the landing wait"));
    EXPECT_TRUE(fx.captured.contains("[UIAutomation] ========== insertText END (operation_id="));
    EXPECT_TRUE(fx.captured.contains(" injected=1) =========="));
  }
}

// The module reads the field just before it writes: the write takes what
// that read learnt of the element (its snapshot, its editing host) instead
// of reading it all again.
TEST_F(WriteMethodsTest, AWriteIntoTheFieldJustReadTakesWhatTheReadLearntOfIt) {
  const auto f = field("ab", 1, pasteOnlyField());
  const ChannelMap window{{"windowBeforeChars", std::int32_t{512}}, {"windowAfterChars", std::int32_t{512}}};
  ASSERT_FALSE(call("getFocusedTextInfo", window).isError());
  fx.accessibility.clearCalls();
  EXPECT_EQ(call("insertText", ChannelMap{{"text", "dictated"}}), MethodResult::success(true));
  EXPECT_EQ(fx.accessibility.textOf(f.element), "adictatedb");
  const std::vector<std::string> names = fx.accessibility.callNames();
  for (const char* again : {"toolkitName", "attributes", "parent", "interfaces"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), again), 0) << again << ": " << ::testing::PrintToString(names);
  }
}

TEST_F(WriteMethodsTest, TheBreakAfterTheSelectionIsCarriedOnlyWhenTheWidenedSelectionReadsBack) {
  struct Case {
    const char* name;
    bool widening_fails;
  };
  for (const Case c : {Case{"widened", false}, Case{"widening refused", true}}) {
    SCOPED_TRACE(c.name);
    AutomationFixture local;
    // The first look at the field could not tell what it offers, so the
    // preservation fix is not ruled out; its selection "old" is followed by
    // a line break.
    const auto f = local.addFocusedField("x old\nend", pasteOnlyField());
    local.accessibility.setSelections(f.element, {TextSpan{2, 5}});
    local.keys.typeInto(f.element);
    local.accessibility.failCalls("interfaces", 1);
    if (c.widening_fails) {
      local.accessibility.failCalls("setSelection");
      local.accessibility.failCalls("addSelection");
    }
    EXPECT_EQ(local.call("insertText", ChannelMap{{"text", "new\nline"}}), MethodResult::success(true));
    // One line break after the pasted text either way.
    EXPECT_EQ(local.accessibility.textOf(f.element), "x new\nline\nend");
    const auto presses = local.keys.presses();
    const bool moved_back = std::find(presses.begin(), presses.end(), "0x25") != presses.end();
    EXPECT_EQ(moved_back, !c.widening_fails);
    EXPECT_EQ(local.accessibility.caretOf(f.element), 10);
  }
}

TEST_F(WriteMethodsTest, LineBreaksAloneArePressedAsReturnKeys) {
  const auto f = field("ab", 2, pasteOnlyField());
  EXPECT_EQ(call("insertText", ChannelMap{{"text", "\r\n\r\n"}}), MethodResult::success(true));
  EXPECT_EQ(fx.accessibility.textOf(f.element), "ab\n\n");
  EXPECT_EQ(fx.keys.presses(), (std::vector<std::string>{"0x0D", "0x0D"}));
  EXPECT_TRUE(fx.clipboard.callNames().empty());
}

// On a busy machine the selection check's every look after the first can
// overrun its 80 ms: keys the field took are found by reading the field
// again, and only keys it never took are reported unverified.
TEST(WriteMethodsChecks, AnEnterRunIsNotReportedLostWhileTheChecksOverrun) {
  for (const bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "the keys landed" : "the keys never landed");
    AutomationFixture fx;
    const auto f = fx.addFocusedField("ab", pasteOnlyField());
    fx.accessibility.setCaret(f.element, 2);
    fx.keys.typeInto(f.element);
    fx.keys.ignoreKeys(!taken);
    fx.selection_reads.answered_reads = 1;
    const MethodResult answer = fx.call("insertText", ChannelMap{{"text", "\n\n"}});
    if (taken) {
      EXPECT_EQ(answer, MethodResult::success(true));
      EXPECT_EQ(fx.accessibility.textOf(f.element), "ab\n\n");
      EXPECT_FALSE(fx.captured.contains("is not in the field after the landing wait"));
    } else {
      EXPECT_EQ(answer.errorCode(), "TEXT_WRITE_UNVERIFIED");
      EXPECT_EQ(fx.accessibility.textOf(f.element), "ab");
    }
    // The check itself was made and overran.
    EXPECT_GT(fx.selection_reads.reads, 1);
  }
}

// A Slate editor's Enter run is looked for until the operation's deadline,
// and the line says what was seen; a field slower than that still gets the
// landing wait before its answer.
TEST_F(WriteMethodsTest, ASlateEnterRunIsLookedForWithinTheOperationDeadline) {
  struct Case {
    const char* name;
    std::optional<std::chrono::milliseconds> return_late;
    bool ignored;
    const char* line;
    bool answered;
  };
  const Case cases[] = {
      {"taken at once", std::nullopt, false, "slate Enter run landed (caret 2 -> 4, landing_wait_ms=", true},
      {"taken after the deadline", std::chrono::milliseconds(600), false,
       "slate Enter run NOT seen (caret 2 -> 2, landing_wait_ms=", true},
      {"never taken", std::nullopt, true, "slate Enter run NOT seen (caret 2 -> 2, landing_wait_ms=", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutomationFixture local;
    FakeElementSpec spec = pasteOnlyField();
    spec.attributes["class"] = "slate-editor notranslate";
    const auto f = local.addFocusedField("ab", spec, 5151, 0x4c00003, "Chromium");
    local.accessibility.setCaret(f.element, 2);
    local.keys.typeInto(f.element);
    if (c.return_late) local.keys.keyLate(0x0D, local.clock, *c.return_late);
    local.keys.ignoreKeys(c.ignored);
    const MethodResult answer = local.call("insertText", ChannelMap{{"text", "\n\n"}});
    EXPECT_EQ(answer.isError(), !c.answered);
    if (answer.isError()) {
      EXPECT_EQ(answer.errorCode(), "TEXT_WRITE_UNVERIFIED");
    }
    std::string seen;
    for (const std::string& line : local.captured.lines()) {
      if (line.find("slate Enter run") != std::string::npos) seen = line;
    }
    EXPECT_NE(seen.find(c.line), std::string::npos) << seen;
    // The look ends at the deadline: the time it reports is within it.
    const auto at = seen.find("landing_wait_ms=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LE(std::stoi(seen.substr(at + 16)), 350) << seen;
    EXPECT_EQ(local.keys.presses(), (std::vector<std::string>{"0x0D", "0x0D"}));
    if (c.answered) {
      EXPECT_EQ(local.accessibility.textOf(f.element), "ab\n\n");
    }
  }
}

// A structural paste's line names its kind and says how long its landing
// was looked for: a plain-text paste into Slate until the field changed or
// the operation's deadline passed, a rich-text paste not at all.
TEST_F(WriteMethodsTest, AStructuralPasteReportsItsLandingWait) {
  struct Case {
    const char* name;
    const char* class_name;
    const char* line;
  };
  const Case cases[] = {
      {"slate", "slate-editor",
       "insertText: slate_plain_text — single plain-text paste (source[len=3 breaks=1 runs=1x1]); field UNCHANGED "
       "(paste appears to have missed): len=2 sig[len=2 breaks=0 runs=none] (landing_wait_ms="},
      {"another editor", "ProseMirror",
       "insertText: browser rich-text host — single CF_HTML paste (cf_html, 57 html bytes, source[len=3 breaks=1 "
       "runs=1x1]); field UNCHANGED (paste appears to have missed): len=2 sig[len=2 breaks=0 runs=none] "
       "(landing_wait_ms=0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutomationFixture local;
    local.seams.structural_paste.is_available = true;
    local.seams.structural_paste.html_bytes = 57;
    FakeElementSpec spec = pasteOnlyField();
    spec.attributes["class"] = c.class_name;
    const auto f = local.addFocusedField("ab", spec, 5151, 0x4c00003, "Chromium");
    local.accessibility.setCaret(f.element, 2);
    local.call("insertText", ChannelMap{{"text", "a\nb"}});
    std::string seen;
    for (const std::string& line : local.captured.lines()) {
      if (line.find(" paste (") != std::string::npos) seen = line;
    }
    EXPECT_NE(seen.find(c.line), std::string::npos) << seen;
    const auto at = seen.find("landing_wait_ms=");
    ASSERT_NE(at, std::string::npos) << seen;
    EXPECT_LE(std::stoi(seen.substr(at + 16)), 350) << seen;
  }
}

// A structural paste that cannot publish falls back to pasting the text a
// line at a time with its breaks typed; once a segment went in, a failure
// stops there and nothing else is pasted.
TEST_F(WriteMethodsTest, AStructuralPasteThatCannotPublishIsPastedInSegments) {
  using Shape = StructuralPasteShape;
  struct Case {
    const char* name;
    const char* class_name;
    const char* text;
    std::vector<bool> outcomes;
    std::vector<std::pair<std::string, Shape>> pasted;
    std::vector<const char*> lines;
    std::string field;
    bool clipboard_paste;
    // False: what went in is not what was asked for.
    bool landed;
  };
  const Case cases[] = {
      {"rich text, every segment goes in",
       "ProseMirror",
       "one\ntwo",
       {false},
       {{"one\ntwo", Shape::Paragraphs}, {"one", Shape::PlainText}, {"two", Shape::PlainText}},
       {"insertText: CF_HTML clipboard publish failed — falling back to segmented paste",
        "insertText: browser rich-text host — pasting 2 segments with typed breaks to preserve line structure",
        "insertText: segmented browser paste complete; field changed: len 2->9"},
       "abone\ntwo",
       false,
       true},
      {"slate, the first segment fails",
       "slate-editor",
       "one\ntwo",
       {false, false},
       {{"one\ntwo", Shape::PlainText}, {"one", Shape::PlainText}},
       {"insertText: slate_plain_text clipboard publish failed (SetClipboard failed) — falling back to segmented paste",
        "insertText: segmented paste failed at a segment (SetClipboard failed); anyMutationSent=0",
        "insertText: segmented paste sent zero keystrokes; field UNCHANGED"},
       "abone\ntwo",
       true,
       true},
      {"the third segment fails",
       "ProseMirror",
       "a\nb\nc",
       {false, true, true, false},
       {{"a\nb\nc", Shape::Paragraphs}, {"a", Shape::PlainText}, {"b", Shape::PlainText}, {"c", Shape::PlainText}},
       {"insertText: browser rich-text host — pasting 3 segments with typed breaks to preserve line structure",
        "insertText: segmented paste failed at a segment (SetClipboard failed); anyMutationSent=1",
        "insertText: segmented browser paste PARTIAL; field changed: len 2->6"},
       "aba\nb\n",
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutomationFixture local;
    local.seams.structural_paste.is_available = true;
    local.seams.structural_paste.outcomes = c.outcomes;
    FakeElementSpec spec = pasteOnlyField();
    spec.attributes["class"] = c.class_name;
    const auto f = local.addFocusedField("ab", spec, 5151, 0x4c00003, "Chromium");
    local.accessibility.setCaret(f.element, 2);
    local.keys.typeInto(f.element);
    local.seams.structural_paste.lands = [&](std::string_view text) { local.accessibility.typeAt(f.element, text); };
    const MethodResult answer = local.call("insertText", ChannelMap{{"text", c.text}});
    EXPECT_EQ(local.seams.structural_paste.pasted, c.pasted);
    // A plain-text paste (Slate's, each segment) settles 60 ms; the rich
    // text's wait is the insertion's own.
    std::vector<std::chrono::milliseconds> settles;
    for (const auto& [text, shape] : c.pasted) {
      settles.push_back(shape == Shape::PlainText ? std::chrono::milliseconds(60) : std::chrono::milliseconds(0));
    }
    EXPECT_EQ(local.seams.structural_paste.settles, settles);
    for (const char* line : c.lines) EXPECT_TRUE(local.captured.contains(line)) << line;
    EXPECT_EQ(local.accessibility.textOf(f.element), c.field);
    // The clipboard paste comes only when no segment went in.
    EXPECT_EQ(!local.clipboard.callNames().empty(), c.clipboard_paste);
    if (c.landed) {
      EXPECT_EQ(answer, MethodResult::success(true));
    } else {
      EXPECT_EQ(answer.errorCode(), "TEXT_WRITE_UNVERIFIED");
    }
  }
}

TEST_F(WriteMethodsTest, PunctuationTokensAreTypedOnTextDocuments) {
  const auto f = field("ab", 2, pasteOnlyField());
  EXPECT_EQ(call("insertText", ChannelMap{{"text", "?!"}}), MethodResult::success(true));
  EXPECT_EQ(fx.keys.typedTexts(), (std::vector<std::string>{"?!"}));
  EXPECT_EQ(fx.accessibility.textOf(f.element), "ab?!");
}

TEST_F(WriteMethodsTest, NoLineQuotesTheWrittenOrDeletedText) {
  const auto f = field("keep CONFIDENTIAL words", 5, pasteOnlyField());
  ASSERT_EQ(call("insertText", ChannelMap{{"text", "SECRETWORD"}}), MethodResult::success(true));
  fx.accessibility.setSelections(f.element, {TextSpan{15, 27}});
  ASSERT_EQ(call("replaceSelection", ChannelMap{{"text", ""}}), MethodResult::success(true));
  fx.keys.ignoreKeys();
  fx.clipboard.failCalls("setText");
  ASSERT_EQ(call("insertText", ChannelMap{{"text", "OTHERWORD"}}), MethodResult::success(false));
  EXPECT_EQ(fx.accessibility.textOf(f.element), "keep SECRETWORD words");
  for (const char* quoted : {"SECRETWORD", "CONFIDENTIAL", "OTHERWORD", "mine"}) EXPECT_FALSE(logQuotes(quoted)) << quoted;
}

TEST_F(WriteMethodsTest, NothingIsSentWhenTheTargetCannotBeBroughtBack) {
  const auto f = field("ab", 1, pasteOnlyField());
  fx.windows.addWindow(0x5000001, 77, "Other");
  fx.windows.refuseActivation();
  // Another window comes in front while the field is looked at.
  fx.accessibility.afterCall("text", [&] { fx.windows.setActive(0x5000001); });
  EXPECT_EQ(call("insertText", ChannelMap{{"text", "x"}}), MethodResult::success(false));
  EXPECT_TRUE(fx.keys.events().empty());
  EXPECT_EQ(fx.clipboard.contents(), kUsersClipboard);
  EXPECT_EQ(fx.accessibility.textOf(f.element), "ab");
}

TEST_F(WriteMethodsTest, AnEmptyReplacementIsAVerifiedDelete) {
  struct Case {
    const char* name;
    std::vector<TextSpan> selection;
    bool ignore_keys;
    // The field handles the Delete this long after it was sent.
    std::optional<std::chrono::milliseconds> delete_late;
    bool replaced;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"deleted", {{2, 5}}, false, {}, true, "x \nend"},
      {"deleted within its moment", {{2, 5}}, false, std::chrono::milliseconds(15), true, "x \nend"},
      {"nothing selected", {}, false, {}, true, "x old\nend"},
      {"delete ignored", {{2, 5}}, true, {}, false, "x old\nend"},
      // The one read back comes before the field got to the key.
      {"delete handled late", {{2, 5}}, false, std::chrono::milliseconds(60), false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutomationFixture local;
    const auto f = local.addFocusedField("x old\nend", pasteOnlyField());
    local.accessibility.setCaret(f.element, 2);
    local.accessibility.setSelections(f.element, c.selection);
    local.keys.typeInto(f.element);
    local.keys.ignoreKeys(c.ignore_keys);
    if (c.delete_late) local.keys.keyLate(0x2E, local.clock, *c.delete_late);
    EXPECT_EQ(local.call("replaceSelection", ChannelMap{{"text", ""}}), MethodResult::success(c.replaced));
    if (c.text) {
      EXPECT_EQ(local.accessibility.textOf(f.element), *c.text);
    }
    EXPECT_TRUE(local.clipboard.callNames().empty());
  }
}

TEST_F(WriteMethodsTest, AReplacementIsPastedOverTheSelection) {
  for (const bool editable : {true, false}) {
    SCOPED_TRACE(editable ? "editable text" : "text only");
    AutomationFixture local;
    const auto f = local.addFocusedField("a old b", editable ? FakeElementSpec{} : pasteOnlyField());
    local.accessibility.setSelections(f.element, {TextSpan{2, 5}});
    local.keys.typeInto(f.element);
    local.clipboard.setFormats(kUsersClipboard);
    EXPECT_EQ(local.call("replaceSelection", ChannelMap{{"text", "new"}}), MethodResult::success(true));
    EXPECT_EQ(local.accessibility.textOf(f.element), "a new b");
    EXPECT_EQ(local.clipboard.contents(), kUsersClipboard);
    // The field is described before the replacement picks its way in.
    EXPECT_TRUE(local.captured.contains("[UIAutomation] replaceSelection focus_probe: focus summary (ptr="));
    EXPECT_TRUE(local.captured.contains("reasonTag=replace_focus_probe"));
  }
}

TEST_F(WriteMethodsTest, AButtonIsNotPastedInto) {
  FakeElementSpec button;
  button.role = Role::PushButton;
  button.interfaces = Interfaces{false, false, false, true, false};
  field("", 0, button);
  EXPECT_EQ(call("replaceSelection", ChannelMap{{"text", "x"}}), MethodResult::success(false));
  EXPECT_TRUE(fx.keys.events().empty());
  EXPECT_TRUE(fx.captured.contains("reasonTag=replace_focus_not_text_field"));
}

TEST_F(WriteMethodsTest, BrowserRouteFailureIsItsError) {
  FakeElementSpec web = pasteOnlyField();
  field("ab", 1, web);
  fx.accessibility.failCalls("toolkitName");  // not known as a browser: no route
  fx.seams.browser_edit.is_available = true;
  fx.seams.browser_edit.outcome = {false, "", {}};
  EXPECT_EQ(call("replaceSelection", ChannelMap{{"text", "x"}}), MethodResult::success(true));
  EXPECT_TRUE(fx.seams.browser_edit.calls().empty());

  AutomationFixture browser;
  const auto f = browser.addFocusedField("ab", web, 5151, 0x4100001, "Chromium");
  browser.seams.browser_edit.is_available = true;
  browser.seams.browser_edit.outcome = {false, "", {}};
  EXPECT_EQ(browser.call("replaceSelection", ChannelMap{{"text", "x"}}),
            MethodResult::error("BROWSER_PASTE_FAILED", "browser PasteOverSelection failed"));
  browser.seams.browser_edit.outcome = {false, "SetClipboard failed", {}};
  EXPECT_EQ(browser.call("replaceSelection", ChannelMap{{"text", "x"}}).errorMessage(), "SetClipboard failed");
  (void)f;
}

TEST_F(WriteMethodsTest, ABrowserReplacementNamesTheRouteItTakes) {
  struct Case {
    const char* name;
    const char* class_name;
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {"one line", "ProseMirror", "x", "decision=no_line_break — using browser_text_edit::PasteOverSelection"},
      {"paragraphs", "ProseMirror", "a\nb", "decision=cf_html — using browser_text_edit::PasteParagraphHtmlOverSelection"},
      {"slate blank lines", "slate-editor", "a\n\nb",
       "decision=slate_blank_lines_fragment — using browser_text_edit::PasteSlateFragmentOverSelection"},
      {"slate one break", "slate-editor", "a\nb",
       "decision=slate_plain_text — using browser_text_edit::PasteOverSelection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutomationFixture local;
    local.seams.structural_paste.is_available = true;
    local.seams.browser_edit.is_available = true;
    FakeElementSpec spec = pasteOnlyField();
    spec.attributes["class"] = c.class_name;
    local.addFocusedField("ab", spec, 5151, 0x4c00003, "Chromium");
    local.call("replaceSelection", ChannelMap{{"text", c.text}});
    EXPECT_TRUE(local.captured.contains(c.line));
    // A rich-text route settles as long as the plain one: 250 ms.
    const bool rich = std::string_view(c.line).find("::PasteOverSelection") == std::string_view::npos;
    EXPECT_EQ(local.seams.structural_paste.settles,
              rich ? std::vector<std::chrono::milliseconds>{kBrowserRouteSettle} : std::vector<std::chrono::milliseconds>{});
  }
}

TEST_F(WriteMethodsTest, ShortPunctuationReplacesTheSelectionOrTypesNothing) {
  struct Case {
    const char* name;
    bool ignore_keys;
    bool ok;
    std::string text;
  };
  for (const Case& c : {Case{"cleared", false, true, "word."}, Case{"space not deleted", true, false, "word ."}}) {
    SCOPED_TRACE(c.name);
    AutomationFixture local;
    const auto f = local.addFocusedField("word .", pasteOnlyField());
    local.accessibility.setSelections(f.element, {TextSpan{4, 5}});
    local.keys.typeInto(f.element);
    local.keys.ignoreKeys(c.ignore_keys);
    EXPECT_EQ(local.call("applyShortPunctuationKeys", ChannelMap{{"text", "."}}), MethodResult::success(c.ok));
    if (!c.ignore_keys) {
      EXPECT_EQ(local.accessibility.textOf(f.element), "word..");
    }
    EXPECT_EQ(local.keys.typedTexts().size(), c.ok ? 1U : 0U);
  }
}

// Without a focused element the remembered target, when another window is
// in front, is asked to come back before anything is sent.
TEST_F(WriteMethodsTest, WithoutAFocusedElementTheSavedWindowIsAskedBack) {
  constexpr WindowId kChart = 0x3a00007;
  for (const char* method : {"replaceSelection", "applyShortPunctuationKeys"}) {
    SCOPED_TRACE(method);
    AutomationFixture local;
    local.windows.addWindow(kChart, 4242, "Chart");
    local.windows.addWindow(0x5100001, 5151, "Other");
    local.windows.setActive(0x5100001);
    local.context.target.saved_window = kChart;
    local.call(method, ChannelMap{{"text", "."}});
    ASSERT_FALSE(local.windows.activations().empty());
    EXPECT_EQ(local.windows.activations().front(), kChart);
  }
}

TEST_F(WriteMethodsTest, ShortPunctuationArgumentsAreChecked) {
  const std::pair<ChannelValue, std::string> cases[] = {
      {ChannelValue(), "Expected map argument"},
      {ChannelMap{}, "Missing 'text' argument"},
      {ChannelMap{{"text", ""}}, "'text' must be a non-empty string"},
      {ChannelMap{{"text", std::int32_t{1}}}, "'text' must be a non-empty string"},
      {ChannelMap{{"text", "..."}}, "applyShortPunctuationKeys: text must be 1-2 characters"},
      {ChannelMap{{"text", "a"}}, "applyShortPunctuationKeys: only .,;:!? allowed"},
  };
  for (const auto& [argument, message] : cases) {
    EXPECT_EQ(call("applyShortPunctuationKeys", argument), MethodResult::error("INVALID_ARGS", message));
  }
  EXPECT_TRUE(fx.keys.events().empty());
}

TEST_F(WriteMethodsTest, KeyChordsAndBatches) {
  field("", 0, pasteOnlyField());
  EXPECT_EQ(call("simulateKeyPress", ChannelMap{{"vkCode", std::int32_t{0x5A}}, {"ctrl", true}, {"shift", true}}),
            MethodResult::success(true));
  EXPECT_EQ(fx.keys.presses(), (std::vector<std::string>{"ctrl+shift+0x5A"}));
  fx.keys.clear();

  EXPECT_EQ(call("simulateKeyPressBatch", ChannelMap{{"vkCode", std::int32_t{0x27}}, {"count", std::int32_t{1000}}}),
            MethodResult::success(true));
  EXPECT_EQ(fx.keys.events().size(), 2U * 256U);
  fx.keys.clear();
  EXPECT_EQ(call("simulateKeyPressBatch", ChannelMap{{"vkCode", std::int32_t{0x27}}, {"count", std::int32_t{2}},
                                                     {"ctrl", true}, {"shift", true}}),
            MethodResult::success(true));
  using testing::SentKey;
  EXPECT_EQ(fx.keys.events(), (std::vector<SentKey>{{0xA2, true}, {0xA0, true}, {0x27, true}, {0x27, false},
                                                     {0x27, true}, {0x27, false}, {0xA0, false}, {0xA2, false}}));
  fx.keys.clear();
  for (std::int32_t count : {0, -3}) {
    EXPECT_EQ(call("simulateKeyPressBatch", ChannelMap{{"vkCode", std::int32_t{0x27}}, {"count", count}}),
              MethodResult::success(true));
  }
  EXPECT_TRUE(fx.keys.events().empty());
  EXPECT_EQ(call("simulateKeyPress", ChannelMap{}), MethodResult::error("INVALID_ARGS", "Missing 'vkCode' argument"));
  EXPECT_EQ(call("simulateKeyPressBatch", ChannelMap{}), MethodResult::error("INVALID_ARGS", "Missing vkCode"));
  fx.keys.failSends();
  EXPECT_EQ(call("sendKeys", ChannelMap{{"text", "abc"}}), MethodResult::success(false));
}

// A repeated chord with Shift (a dictated "select three words") lets go of
// the Shift key the user holds; the next key the program presses gives it
// back, so that the user's own Shift still selects. Typed text is counted
// in the log, never quoted.
TEST_F(WriteMethodsTest, AHeldShiftIsPressedAgainAfterARepeatedShiftChord) {
  field("", 0, pasteOnlyField());
  keyboard_hook::HeldShift& held = keyboard_hook::HeldShift::instance();
  held.reset();
  held.userShift(false, true);
  ASSERT_EQ(call("simulateKeyPressBatch", ChannelMap{{"vkCode", std::int32_t{0x27}}, {"count", std::int32_t{3}},
                                                     {"shift", true}}),
            MethodResult::success(true));
  fx.keys.clear();
  ASSERT_EQ(call("simulateKeyPress", ChannelMap{{"vkCode", std::int32_t{0x27}}}), MethodResult::success(true));
  using testing::SentKey;
  EXPECT_EQ(fx.keys.events(), (std::vector<SentKey>{{0x27, true}, {0x27, false}, {0xA0, true}}));
  // The record is used up: the key after that is pressed alone.
  fx.keys.clear();
  ASSERT_EQ(call("simulateKeyPress", ChannelMap{{"vkCode", std::int32_t{0x27}}}), MethodResult::success(true));
  EXPECT_EQ(fx.keys.events(), (std::vector<SentKey>{{0x27, true}, {0x27, false}}));
  held.reset();

  EXPECT_EQ(call("sendKeys", ChannelMap{{"text", "secret"}}), MethodResult::success(true));
  EXPECT_TRUE(fx.captured.contains("[UIAutomation] SendKeysText called with 6 chars"));
  EXPECT_FALSE(logQuotes("secret"));
}

}  // namespace
}  // namespace runner::text_automation
