// The browser editing routes in Chromium's contenteditable editors: a plain
// one, one of class "ql-editor" and one of class "ProseMirror" (which gets
// snap and drift tolerance), each of two paragraphs, driven by the
// automation's methods as the module calls them and read back from the
// page's DOM.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>
#include <optional>
#include <string>

#include "runner/tests/integration/automation_probe.h"
#include "runner/tests/integration/chromium_page.h"
#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/test_desktop.h"
#include "uiruntime/channel/method_result.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

// The DOM's selection: its text (runs of line breaks as one) and where its
// range starts and ends, as "container text|offset|container text|offset".
constexpr const char* kSelectionText = "getSelection().toString().replace(/\\n+/g, '\\n')";
constexpr const char* kSelectionRange =
    "(() => { const s = getSelection(); if (!s.rangeCount) return 'none'; const r = s.getRangeAt(0);"
    " return r.startContainer.textContent + '|' + r.startOffset + '|' + r.endContainer.textContent + '|' +"
    " r.endOffset; })()";
// The editor's paragraphs' texts, joined by "|"; a space the editor keeps
// as a non-breaking one (next to pasted text) read as a space.
constexpr const char* kParagraphs =
    "[...document.getElementById('e').children].map(p => p.textContent.replace(/\u00a0/g, ' ')).join('|')";

class EditingInChromiumEditors : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new TestDesktop;
    automation_ = new DesktopAutomation;
  }
  static void TearDownTestSuite() {
    delete automation_;
    delete desktop_;
  }
  void SetUp() override {
    ASSERT_TRUE(desktop_->ready()) << desktop_->problem();
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's copy"));
  }

  static MethodResult call(const std::string& method, ChannelValue argument) {
    return automation_->call(method, std::move(argument)).value_or(MethodResult::error("TEST", "no answer"));
  }
  // The page's answer settles on `expected` (the editor applies a paste when
  // it handles it).
  static bool pageShows(ChromiumPage& page, const char* expression, const std::string& expected) {
    return uiruntime::testing::waitUntil([&] { return page.evaluate(expression) == expected; }, kDesktopDeadline);
  }
  // What the page answers, bytes outside printable ASCII as \xNN.
  static std::string shown(ChromiumPage& page, const char* expression) {
    const std::optional<std::string> answer = page.evaluate(expression);
    if (!answer) return "(no answer)";
    std::string out;
    for (const char c : *answer) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7F) {
        out += c;
      } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        out += escaped;
      }
    }
    return out;
  }

  static TestDesktop* desktop_;
  static DesktopAutomation* automation_;
};
TestDesktop* EditingInChromiumEditors::desktop_ = nullptr;
DesktopAutomation* EditingInChromiumEditors::automation_ = nullptr;

std::string editorPage(const std::string& class_name) {
  return "<!doctype html><title>editor</title><body onload=\"document.getElementById('e').focus()\">"
         "<div id=e class=\"" +
         class_name + "\" contenteditable=true><p>alpha beta</p><p>gamma beta</p></div>";
}

TEST_P(EditingInChromiumEditors, SelectionsCaretAndPastesLandInTheDom) {
  ChromiumPage page("editor", editorPage(GetParam()));
  ASSERT_TRUE(page.waitReady()) << page.problem();
  ASSERT_TRUE(automation_
                  ->callUntil("setSelection", ChannelMap{{"start", 0}, {"end", 0}},
                              [](const MethodResult& result) { return result == MethodResult::success(true); })
                  .has_value())
      << automation_->logText();

  // Inside one paragraph, then across the two.
  EXPECT_EQ(call("setSelection", ChannelMap{{"start", 6}, {"end", 10}, {"expectedText", "beta"}}),
            MethodResult::success(true))
      << automation_->logText();
  EXPECT_TRUE(pageShows(page, kSelectionRange, "alpha beta|6|alpha beta|10")) << shown(page, kSelectionRange);
  EXPECT_EQ(call("setSelection", ChannelMap{{"start", 6}, {"end", 16}}), MethodResult::success(true))
      << automation_->logText();
  EXPECT_TRUE(pageShows(page, kSelectionText, "beta\ngamma")) << shown(page, kSelectionText);
  EXPECT_TRUE(pageShows(page, kSelectionRange, "alpha beta|6|gamma beta|5")) << shown(page, kSelectionRange);

  // The text twice: the occurrence at the offset given.
  const MethodResult by_text =
      call("setSelectionByText", ChannelMap{{"text", "beta"}, {"start", 17}, {"targetStart", 17}, {"targetEnd", 21},
                                            {"windowBefore", 64}, {"windowAfter", 64}});
  ASSERT_TRUE(by_text.isSuccess()) << describe(by_text);
  EXPECT_TRUE(pageShows(page, kSelectionRange, "gamma beta|6|gamma beta|10")) << shown(page, kSelectionRange);

  // The caret at the end of the second paragraph, and a paste there that
  // makes paragraphs of its lines.
  EXPECT_EQ(call("moveCaretTo", ChannelMap{{"position", 21}}), MethodResult::success(true)) << automation_->logText();
  EXPECT_TRUE(pageShows(page, kSelectionRange, "gamma beta|10|gamma beta|10")) << shown(page, kSelectionRange);
  const MethodResult inserted = call("insertText", ChannelMap{{"text", "a\n\nb"}});
  EXPECT_TRUE(inserted.isSuccess()) << describe(inserted) << automation_->logText();
  EXPECT_TRUE(pageShows(page, kParagraphs, "alpha beta|gamma betaa||b")) << shown(page, kParagraphs);

  // A selection replaced by the same lines.
  ASSERT_EQ(call("setSelection", ChannelMap{{"start", 0}, {"end", 5}, {"expectedText", "alpha"}}),
            MethodResult::success(true))
      << automation_->logText();
  EXPECT_TRUE(pageShows(page, kSelectionText, "alpha")) << shown(page, kSelectionText);
  EXPECT_EQ(call("replaceSelection", ChannelMap{{"text", "a\n\nb"}}), MethodResult::success(true))
      << automation_->logText();
  EXPECT_TRUE(pageShows(page, kParagraphs, "a||b beta|gamma betaa||b")) << shown(page, kParagraphs);

  // The user's copy is back once the pastes were taken.
  EXPECT_TRUE(uiruntime::testing::waitUntil(
      [] { return QGuiApplication::clipboard()->text() == QStringLiteral("the user's copy"); }, kDesktopDeadline));
}

// The same routes from the module's side of the real program: a caret and
// a paste of two lines around a blank one.
TEST_P(EditingInChromiumEditors, ThroughTheProgram) {
  ChromiumPage page("editor", editorPage(GetParam()));
  ASSERT_TRUE(page.waitReady()) << page.problem();
  AutomationProbe probe;
  ASSERT_TRUE(probe.waitConnected()) << probe.problem();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return TestDesktop::activateWindow(page.windowTitle()); },
                                            kDesktopDeadline));
  ASSERT_TRUE(uiruntime::testing::waitUntil(
      [&] { return probe.call("moveCaretTo", ChannelMap{{"position", 10}}) == MethodResult::success(true); },
      kDesktopDeadline));
  EXPECT_TRUE(pageShows(page, kSelectionRange, "alpha beta|10|alpha beta|10")) << shown(page, kSelectionRange);
  const std::optional<MethodResult> inserted = probe.call("insertText", ChannelMap{{"text", "a\n\nb"}});
  ASSERT_TRUE(inserted);
  EXPECT_TRUE(inserted->isSuccess()) << describe(*inserted);
  EXPECT_TRUE(pageShows(page, kParagraphs, "alpha betaa||b|gamma beta")) << shown(page, kParagraphs);
}

INSTANTIATE_TEST_SUITE_P(Editors, EditingInChromiumEditors, ::testing::Values("", "ql-editor", "ProseMirror"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           const std::string name = info.param;
                           return name.empty() ? std::string("plain") : name == "ql-editor" ? std::string("ql_editor")
                                                                                              : std::string("prosemirror");
                         });

}  // namespace
}  // namespace runner::testing
