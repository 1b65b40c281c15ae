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

TEST(WindowIdentity, FocusReturnWindow) {
  constexpr WindowHandle kOverlay = 7, kSaved = 9, kOther = 11;
  EXPECT_EQ(PickFocusReturnWindow(kOverlay, kOverlay, kSaved, true), kSaved);
  EXPECT_EQ(PickFocusReturnWindow(kOverlay, kOverlay, 0, true), kOverlay);
  EXPECT_EQ(PickFocusReturnWindow(kOverlay, kOverlay, kOverlay, true), kOverlay);
  EXPECT_EQ(PickFocusReturnWindow(kOverlay, kOverlay, kSaved, false), kOverlay);
  EXPECT_EQ(PickFocusReturnWindow(kOther, kOverlay, kSaved, true), kOther);
  EXPECT_EQ(PickFocusReturnWindow(kOther, 0, kSaved, true), kOther);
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

}  // namespace
