/*
 * Checks the home page's wording and card arrangement: how a dictation time is spelled out, which
 * greeting and subtitle a history earns, and which cards and strips stay on screen. The welcome
 * test builds its histories from small helpers that hang sessions on one fixed local noon or the
 * day before, then passes the fixed date with a chosen hour as the current moment. Nothing here
 * reads the real clock, so the inputs don't shift with the day of the run. The dashboard tests
 * call the layout functions with plain values.
 */
#include <array>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/home/dashboard_layout.h"
#include "app/shell/home/welcome_texts.h"

namespace {

using app::HomeCard;

TEST(FormatDareduzivDurationTest, Wording) {
  struct Case {
    std::int64_t ms;
    const char* text;
  };
  // Time is cut down to whole minutes, not rounded: 59,999 ms is still 0 minutes and 3,599,999 ms
  // still 59. From an hour on, a zero minute part is left out, so 7,200,000 ms reads "2 hours".
  const std::array cases{
      Case{0, "0 minutes"},          Case{59'999, "0 minutes"},         Case{60'000, "1 minutes"},
      Case{2'700'000, "45 minutes"}, Case{3'599'999, "59 minutes"},     Case{3'600'000, "1 hour"},
      Case{3'660'000, "1 hour 1 minute"}, Case{3'720'000, "1 hour 2 minutes"}, Case{7'200'000, "2 hours"},
      Case{7'260'000, "2 hours 1 minute"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::formatDareduzivDuration(c.ms), c.text) << c.ms;
}

// A fixed local noon, and a day group on it or on an earlier day.
struct Day {
  std::time_t noon;
  // Takes the date from the noon in local time and swaps in the hour. The tm fields count years
  // from 1900 and months from 0, hence the two offsets.
  app::LocalMoment at(int hour) const {
    std::tm parts{};
    localtime_r(&noon, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, hour};
  }
};

Day fixedDay() {
  std::tm parts{};
  parts.tm_year = 2026 - 1900;
  parts.tm_mon = 2;
  parts.tm_mday = 10;
  parts.tm_hour = 12;
  // Leaves it to mktime to work out whether daylight saving time applies in the machine's own
  // zone.
  parts.tm_isdst = -1;
  return {std::mktime(&parts)};
}

app::HistoryDayGroup group(std::time_t when, std::vector<std::int64_t> durations) {
  std::vector<app::DareduzivSession> sessions;
  for (auto ms : durations) sessions.push_back(app::DareduzivSession({.durationMs = ms}));
  return app::HistoryDayGroup({.day = app::TimePoint::local(static_cast<std::int64_t>(when) * 1'000'000),
                               .sessions = app::List<app::DareduzivSession>(std::move(sessions))});
}

// The total is given by hand, not summed from the groups, so a caller has to keep the two in step.
app::HistoryState history(std::vector<app::HistoryDayGroup> groups, std::int64_t total) {
  return app::HistoryState(
      {.dayGroups = app::List<app::HistoryDayGroup>(std::move(groups)), .totalSessions = total});
}

// Nine sessions, 6,600,000 ms together.
std::vector<std::int64_t> nineSessionsOf110Minutes() {
  std::vector<std::int64_t> out(9, 733'333);
  // Nine times 733,333 is 6,599,997, so the last session takes the missing 3 ms. With today's
  // 600,000 ms in the cases below that makes 7,200,000 ms, exactly 2 hours; a millisecond less
  // would read as 1 hour 59 minutes.
  out.back() += 3;
  return out;
}

TEST(WelcomeTextsTest, TitlesAndSubtitles) {
  const Day day = fixedDay();
  // Going back 24 hours from noon lands on the previous date even across a one-hour clock change.
  const std::time_t yesterday = day.noon - 86400;
  struct Case {
    app::HistoryState state;
    std::optional<std::string> firstName;
    int tip;
    int hour;
    const char* title;
    const char* subtitle;
  };
  // Three sessions still get the first-dictation line, however long they ran (here 7.5 hours);
  // four don't. After that, 45 minutes today win over a total of 90, a total of 2 hours wins over
  // 10 minutes today, and a few seconds in all give the tip picked by index. The closing words
  // change between 13 and 14 o'clock, and a blank name counts as none.
  const std::array<Case, 8> cases{{
      {history({}, 0), std::nullopt, 0, 9, "Welcome!",
       "Ready for your first dictation? Click start or press Ctrl + Shift + D to start."},
      {history({group(day.noon, {9'000'000, 9'000'000, 9'000'000})}, 3), std::string("  Ann "), 1, 9,
       "Welcome Back Ann!", "Ready for your first dictation? Click start or press Ctrl + Shift + D to start."},
      {history({group(day.noon, {2'700'000}), group(yesterday, {900'000, 900'000, 900'000})}, 4), std::string(""), 0,
       15, "Welcome Back!", "You've dictated for 45 minutes today. Great work!"},
      {history({group(day.noon, {600'000}), group(yesterday, nineSessionsOf110Minutes())}, 10),
       std::string("Bo"), 0, 9, "Welcome Back Bo!", "You've dictated 2 hours across 10 sessions. Keep it up!"},
      {history({group(day.noon, {600'000}), group(yesterday, nineSessionsOf110Minutes())}, 10),
       std::nullopt, 0, 14, "Welcome Back!", "You've dictated 2 hours across 10 sessions. Great work!"},
      {history({group(day.noon, {600'000}), group(yesterday, nineSessionsOf110Minutes())}, 10),
       std::nullopt, 0, 13, "Welcome Back!", "You've dictated 2 hours across 10 sessions. Keep it up!"},
      {history({group(yesterday, {1'000, 1'000, 1'000, 1'000})}, 4), std::string("   "), 0, 9, "Welcome Back!",
       "Tip: use Voice Commands to navigate, edit, and format text."},
      {history({group(yesterday, {1'000, 1'000, 1'000, 1'000})}, 4), std::nullopt, 1, 9, "Welcome Back!",
       "Want perfect accuracy and custom spelling? Set up word replacements in Personal Dictionary."},
  }};
  for (const Case& c : cases) {
    const auto texts = app::welcomeTexts(c.state, c.firstName, c.tip, day.at(c.hour));
    EXPECT_EQ(texts.title, c.title) << c.subtitle;
    EXPECT_EQ(app::plainText(texts.subtitle), c.subtitle) << c.title;
  }
  // The inserted values are the emphasised runs.
  const auto long_ = app::welcomeTexts(cases[3].state, std::nullopt, 0, day.at(9));
  EXPECT_EQ(long_.subtitle[1], (app::TextRun{"2 hours", true}));
  EXPECT_EQ(long_.subtitle[3], (app::TextRun{"10", true}));
}

TEST(DashboardLayoutTest, ArrangementByWidth) {
  struct Case {
    double width;
    bool wide;
    double margin;
    double content;
  };
  // 600 is already wide, and the content stops growing at 1024: at 1424 the spare 400 is split
  // into 200 on each side.
  const std::array cases{
      Case{599, false, 0, 599}, Case{600, true, 0, 600}, Case{1024, true, 0, 1024}, Case{1424, true, 200, 1024},
  };
  for (const Case& c : cases) {
    const auto layout = app::dashboardLayout(c.width, false, false);
    EXPECT_EQ(layout.wide, c.wide) << c.width;
    EXPECT_EQ(layout.sideMargin, c.margin) << c.width;
    EXPECT_EQ(layout.contentWidth, c.content) << c.width;
  }
}

// Drops the gap entries, so that the order checks don't depend on spacing.
std::vector<HomeCard> cards(const std::vector<HomeCard>& column) {
  std::vector<HomeCard> out;
  for (auto card : column) {
    if (card != HomeCard::gap) out.push_back(card);
  }
  return out;
}

TEST(DashboardLayoutTest, CardsAndTheirOrder) {
  struct Case {
    bool onboarding, guides;
    std::vector<HomeCard> wideMain;
    std::vector<HomeCard> narrow;
  };
  const std::array<Case, 3> cases{{
      {false, false,
       {HomeCard::handheldMic, HomeCard::voiceCommands, HomeCard::dictionary, HomeCard::hotkeys},
       {HomeCard::macros, HomeCard::history, HomeCard::voiceCommands, HomeCard::dictionary, HomeCard::handheldMic,
        HomeCard::hotkeys}},
      {true, true,
       {HomeCard::setupCheck, HomeCard::handheldMic, HomeCard::guides, HomeCard::voiceCommands, HomeCard::dictionary,
        HomeCard::hotkeys},
       {HomeCard::setupCheck, HomeCard::macros, HomeCard::history, HomeCard::voiceCommands, HomeCard::dictionary,
        HomeCard::handheldMic, HomeCard::guides, HomeCard::hotkeys}},
      {false, true,
       {HomeCard::handheldMic, HomeCard::guides, HomeCard::voiceCommands, HomeCard::dictionary, HomeCard::hotkeys},
       {HomeCard::macros, HomeCard::history, HomeCard::voiceCommands, HomeCard::dictionary, HomeCard::handheldMic,
        HomeCard::guides, HomeCard::hotkeys}},
  }};
  for (const Case& c : cases) {
    const auto wide = app::dashboardLayout(1280, c.onboarding, c.guides);
    EXPECT_EQ(cards(wide.mainColumn), c.wideMain);
    EXPECT_EQ(cards(wide.sidePanel), (std::vector<HomeCard>{HomeCard::macros, HomeCard::history}));
    // Compared without dropping gaps, so the narrow column must hold none. It also takes in macros
    // and history, which the wide layout keeps in the side panel.
    EXPECT_EQ(app::dashboardLayout(599, c.onboarding, c.guides).mainColumn, c.narrow);
  }
  // The guides card brings its own gap.
  const auto withGuides = app::dashboardLayout(1280, false, true).mainColumn;
  // The handheld card and one gap fill the first two slots, which puts guides at index 2.
  EXPECT_EQ(withGuides[2], HomeCard::guides);
  EXPECT_EQ(withGuides[3], HomeCard::gap);
}

TEST(DashboardLayoutTest, StripsHideDuringToursAndActiveDictation) {
  using app::DareduzivStatus;
  EXPECT_TRUE(app::dashboardStripsVisible(false, DareduzivStatus::idle));
  // Connecting still shows the strips; they go once the dictation is active.
  EXPECT_TRUE(app::dashboardStripsVisible(false, DareduzivStatus::connecting));
  EXPECT_FALSE(app::dashboardStripsVisible(false, DareduzivStatus::active));
  EXPECT_FALSE(app::dashboardStripsVisible(true, DareduzivStatus::idle));
  // The error strip waits besides while a refused start is pending.
  EXPECT_TRUE(app::dashboardErrorStripVisible(false, DareduzivStatus::idle, false));
  EXPECT_FALSE(app::dashboardErrorStripVisible(false, DareduzivStatus::idle, true));
  EXPECT_FALSE(app::dashboardErrorStripVisible(false, DareduzivStatus::active, false));
  EXPECT_FALSE(app::dashboardErrorStripVisible(true, DareduzivStatus::error, false));
}

}  // namespace
