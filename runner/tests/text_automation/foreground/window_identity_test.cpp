#include "runner/text_automation/foreground/window_identity.h"

#include <gtest/gtest.h>

namespace {

using namespace runner::text_automation;

TEST(WindowIdentity, FrameHostIsOnlyItsExactNameInAnyCase) {
  const struct {
    const char* exe;
    bool frame_host;
  } rows[] = {
      {"ApplicationFrameHost.exe", true},   {"APPLICATIONFRAMEHOST.EXE", true},
      {"applicationframehost.exe", true},   {"ApplicationFrameHost.exe ", false},
      {"ApplicationFrameHost", false},      {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(IsApplicationFrameHost(row.exe), row.frame_host) << row.exe;
}

TEST(WindowIdentity, FrameHostResolvesToItsFirstOtherChild) {
  const struct {
    const char* foreground;
    std::vector<std::string> children;
    const char* expected;
  } rows[] = {
      {"", {"calc.exe"}, "unknown"},
      {"gedit", {"other"}, "gedit"},
      {"ApplicationFrameHost.exe", {"", "applicationframehost.exe", "calc.exe", "later.exe"}, "calc.exe"},
      // Only frame-host children, or children that could not be queried:
      // the frame host keeps its own name as the system gave it.
      {"APPLICATIONFRAMEHOST.EXE", {"ApplicationFrameHost.exe", ""}, "APPLICATIONFRAMEHOST.EXE"},
      {"ApplicationFrameHost.exe", {}, "ApplicationFrameHost.exe"},
  };
  for (const auto& row : rows) EXPECT_EQ(ResolveFrameHostExe(row.foreground, row.children), row.expected);
}

TEST(WindowIdentity, FocusReturnAndSavedFocusWindows) {
  constexpr WindowHandle kOverlay = 7, kSaved = 9, kOther = 11, kChild = 13;
  EXPECT_EQ(PickFocusReturnWindow(kOverlay, kOverlay, kSaved, true), kSaved);
  EXPECT_EQ(PickFocusReturnWindow(kOverlay, kOverlay, 0, true), kOverlay);
  EXPECT_EQ(PickFocusReturnWindow(kOverlay, kOverlay, kOverlay, true), kOverlay);
  EXPECT_EQ(PickFocusReturnWindow(kOverlay, kOverlay, kSaved, false), kOverlay);
  EXPECT_EQ(PickFocusReturnWindow(kOther, kOverlay, kSaved, true), kOther);
  EXPECT_EQ(PickFocusReturnWindow(kOther, 0, kSaved, true), kOther);

  EXPECT_EQ(PickSavedFocusWindow(0, kChild, 0), 0u);
  EXPECT_EQ(PickSavedFocusWindow(kSaved, kChild, kSaved), kChild);
  // The child moved to another top-level window.
  EXPECT_EQ(PickSavedFocusWindow(kSaved, kChild, kOther), kSaved);
  EXPECT_EQ(PickSavedFocusWindow(kSaved, 0, kSaved), kSaved);
}

TEST(WindowIdentity, TitleKeyAndShape) {
  EXPECT_EQ(TitleDocumentKey(""), "");
  EXPECT_EQ(TitleDocumentKey("a"), "af63dc4c8601ec8c");
  EXPECT_EQ(TitleDocumentKey("A"), "af63fc4c860222ec");

  const struct {
    std::string title;
    std::string shape;
  } rows[] = {
      {"Visit 12/03/2024, page 2", "w 9/9/9, w 9"},
      {"Room 101 - Ward B", "w 9 - w w"},
      {"", ""},
      {"Pneumonoultramicroscopicsilicovolcanoconiosis", "w"},
      {"Zoë 3", "w 9"},
      {"a--  b", "w--  w"},
      {std::string(100, '-'), std::string(80, '-')},
  };
  for (const auto& row : rows) EXPECT_EQ(TitleShape(row.title), row.shape) << row.title;
}

TEST(WindowIdentity, KeyRecordsCarryTheExtendedFlagForTheNavigationBlockOnly) {
  const KeyInputRecord delete_up = MakeKeyInput(0x2E, true, 0, 0x53);
  EXPECT_EQ(delete_up.flags, KeyInputRecord::kKeyUp | KeyInputRecord::kExtendedKey);
  EXPECT_EQ(delete_up.scan, 0x53);
  EXPECT_EQ(delete_up.type, KeyInputRecord::kKeyboard);
  EXPECT_EQ(delete_up.time, 0u);
  EXPECT_EQ(MakeKeyInput(0xA2, false, 0, 0x1D).flags, 0u);                            // left Ctrl
  EXPECT_EQ(MakeKeyInput(0xA3, false, 0, 0x1D).flags, KeyInputRecord::kExtendedKey);  // right Ctrl
  EXPECT_EQ(MakeKeyInput(0x41, false, 0x5a5a, 0x1E).extra, 0x5a5au);
  for (std::uint16_t key : {0x03, 0x21, 0x24, 0x25, 0x28, 0x2C, 0x2E, 0x6F, 0x90, 0xA3, 0xA5}) {
    EXPECT_TRUE(IsExtendedKey(key)) << key;
  }
  for (std::uint16_t key : {0x20, 0x29, 0x2B, 0x2F, 0x41, 0xA0, 0xA1, 0xA2, 0xA4}) EXPECT_FALSE(IsExtendedKey(key)) << key;
}

TEST(WindowIdentity, NewlineStylesAreDetectedAndConverted) {
  const struct {
    std::u32string text;
    NewlineStyle style;
  } detected[] = {
      {U"a\r\nb\nc", NewlineStyle::crlf}, {U"\n\r", NewlineStyle::lf},  {U"a\rb\nc", NewlineStyle::cr},
      {U"abc", NewlineStyle::none},       {U"a\rb", NewlineStyle::cr}, {U"\na", NewlineStyle::lf},
  };
  for (const auto& row : detected) EXPECT_EQ(DetectNewlineStyle(row.text), row.style);

  EXPECT_EQ(ConvertNewlines(U"a\r\nb\rc", NewlineStyle::lf), U"a\nb\rc");
  EXPECT_EQ(ConvertNewlines(U"a\r\nb\nc", NewlineStyle::cr), U"a\rb\nc");
  EXPECT_EQ(ConvertNewlines(U"a\r\nb\nc", NewlineStyle::crlf), U"a\r\nb\nc");
  EXPECT_EQ(ConvertNewlines(U"a\r\nb", NewlineStyle::none), U"a\r\nb");
  EXPECT_STREQ(NewlineStyleLogName(NewlineStyle::none), "unknown(assumed crlf)");
  EXPECT_STREQ(NewlineStyleLogName(NewlineStyle::crlf), "crlf");

  EXPECT_TRUE(ShouldRepairTruncation(false, 3, 5));
  EXPECT_FALSE(ShouldRepairTruncation(true, 3, 5));
  EXPECT_FALSE(ShouldRepairTruncation(false, 5, 5));
  EXPECT_FALSE(ShouldRepairTruncation(false, 0, -1));
}

}  // namespace
