// The main side's tour card sender: the calls before a card, the hiding
// call, and the card's window fields and fallback position against the
// primary monitor's work area.
#include "app/overlay/tour/tour_card_window_client.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/store/records/text.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

// Turns a task without a value into one that gives true, so that awaitTask returns something whose
// presence can be asserted.
QCoro::Task<bool> ended(QCoro::Task<> task) {
  co_await std::move(task);
  co_return true;
}

// Leaves subtext, secondaryLabel, warning and footnote unset, which the check for null fields
// relies on. The title must not be empty, or the client would take the hiding path.
RecordingBarTourCard card(bool banner) {
  return RecordingBarTourCard(RecordingBarTourCardFields{.title = U"Dictate here",
                                                         .body = U"Hold the key and speak.",
                                                         .partIndex = 1,
                                                         .partCount = 3,
                                                         .ctaLabel = U"Next",
                                                         .ctaEnabled = true,
                                                         .banner = banner});
}

// Gives -1 for a missing key and for a value not held as a double. The positions and sizes
// expected here are all positive, so -1 can never pass for one.
double number(const ChannelMap& map, std::string_view key) {
  const ChannelValue* value = map.find(key);
  return value != nullptr && value->get<double>() != nullptr ? *value->get<double>() : -1;
}

// The callbacks that act or read the work area all write into the one list, calls, so a case can
// compare their order across callbacks. overlayVisible and scale only answer and leave no entry.
struct TourCardWindowClientTest : ::testing::Test {
  std::vector<std::string> calls;
  std::vector<ChannelMap> cards;
  bool visible = false;
  WorkArea area;
  TourCardWindowClient client{{.call = [this](std::string method, ChannelValue arguments) -> QCoro::Task<> {
                                 calls.push_back(method);
                                 if (method == "setTourCardWindow" && arguments.map() != nullptr) {
                                   cards.push_back(*arguments.map());
                                 }
                                 co_return;
                               },
                               .resetMinimizedState = [this]() -> QCoro::Task<> {
                                 calls.push_back("resetMinimizedState");
                                 co_return;
                               },
                               .overlayVisible = [this] { return visible; },
                               .showOverlay = [this]() -> QCoro::Task<> {
                                 calls.push_back("show overlay");
                                 // Changes what overlayVisible answers from now on, which is why a
                                 // second card does not show the overlay again.
                                 visible = true;
                                 co_return;
                               },
                               .workArea = [this]() -> QCoro::Task<WorkArea> {
                                 calls.push_back("work area");
                                 co_return area;
                               },
                               .scale = [] { return 1.5; }}};

  void send(RecordingBarTourCard sent) {
    ASSERT_TRUE(uiruntime::testing::awaitTask(ended(client.setTourCardWindow(std::move(sent)))).has_value());
  }
};

TEST_F(TourCardWindowClientTest, ACardUnminimisesAndShowsTheOverlayFirstAnEmptyTitleOnlyHides) {
  send(card(false));
  EXPECT_EQ(calls, (std::vector<std::string>{"resetMinimizedState", "show overlay", "work area", "setTourCardWindow"}));
  calls.clear();
  // The overlay is up by now, so only the show step drops out; the minimized state is still reset
  // and the work area read again for this card.
  send(card(false));
  EXPECT_EQ(calls, (std::vector<std::string>{"resetMinimizedState", "work area", "setTourCardWindow"}));
  calls.clear();
  // An empty title takes the short path: no reset, no showing and no work area read, just a map
  // that holds the title alone.
  send(RecordingBarTourCard(RecordingBarTourCardFields{}));
  EXPECT_EQ(calls, (std::vector<std::string>{"setTourCardWindow"}));
  EXPECT_EQ(cards.back(), (ChannelMap{{"title", std::string()}}));
}

TEST_F(TourCardWindowClientTest, TheFallbackPositionStaysOnTheWorkAreaWhereverItLies) {
  struct Row {
    const char* name;
    WorkArea area;
    bool banner;
    double x;
    double y;
  };
  // The scale of 1.5 applies to the card's offsets and height but not to the 20 px gap or the work
  // area. At the origin x is 960 + 165 = 1125 and y is 1040 - 20 - 474 = 546; the banner gets 960
  // - 384 = 576 and 1020 - 270 = 750. The last row adds its left and top edges to the first: 1920
  // + 1125 = 3045 and 40 + 546 = 586.
  const Row rows[] = {
      {"at the origin", {}, false, 960 + 110 * 1.5, 1040 - 20 - (324 - 8) * 1.5},
      {"banner", {}, true, 960 - 256 * 1.5, 1040 - 20 - (120 + 60) * 1.5},
      // The primary monitor right of another, with a 40 px panel on top.
      {"away from the origin", {.left = 1920, .top = 40, .right = 3840, .bottom = 1080, .width = 1920, .height = 1040},
       false, 1920 + 960 + 110 * 1.5, 40 + 1040 - 20 - (324 - 8) * 1.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The workArea callback reads this member during the send, so it has to be set first.
    area = row.area;
    send(card(row.banner));
    const ChannelMap& sent = cards.back();
    // Exact comparison of doubles works because each product in the rows is a whole number, such
    // as 110 * 1.5 = 165.
    EXPECT_EQ(number(sent, "x"), row.x);
    EXPECT_EQ(number(sent, "y"), row.y);
    // Width and height are sent unscaled, unlike the offsets that go into the position.
    EXPECT_EQ(number(sent, "width"), row.banner ? 512 : 460);
    EXPECT_EQ(number(sent, "height"), row.banner ? 120 : 324);
    EXPECT_EQ(*sent.find("title")->string(), "Dictate here");
    EXPECT_EQ(*sent.find("partIndex")->get<std::int64_t>(), 1);
    EXPECT_EQ(*sent.find("ctaEnabled")->get<bool>(), true);
  }
}

// The card's fields go under their 13 keys, one it is without as null.
TEST_F(TourCardWindowClientTest, EveryFieldGoesUnderItsKeyOneTheCardIsWithoutAsNull) {
  send(card(false));
  const ChannelMap& sent = cards.back();
  for (const char* key : {"title", "body", "subtext", "partIndex", "partCount", "ctaLabel", "ctaEnabled",
                          "showsPrevious", "secondaryLabel", "showMacroMark", "warning", "footnote", "banner"}) {
    // A missing key gives a null pointer, while a key sent as null gives a ChannelValue, so this
    // check and the one for null values test different things.
    EXPECT_NE(sent.find(key), nullptr) << key;
  }
  EXPECT_EQ(*sent.find("ctaLabel")->string(), "Next");
  for (const char* key : {"subtext", "secondaryLabel", "warning", "footnote"}) {
    EXPECT_EQ(*sent.find(key), ChannelValue()) << key;
  }
  // Starts from the same card and swaps what is present: part index and button label go, the four
  // optional texts come in.
  RecordingBarTourCardFields full = card(false).fields();
  full.partIndex.reset();
  full.subtext = U"Say **next field**.";
  // A label set to empty text goes out as null, not as an empty string.
  full.ctaLabel = Text();
  full.secondaryLabel = U"View All Voice Commands";
  full.warning = U"That didn't work here. Try another text field.";
  full.footnote = U"Not working in this field?";
  send(RecordingBarTourCard(std::move(full)));
  // The second send appended to cards and may have moved its elements, so sent must not be read
  // after it; other is taken afresh.
  const ChannelMap& other = cards.back();
  EXPECT_EQ(*other.find("partIndex"), ChannelValue());
  EXPECT_EQ(*other.find("ctaLabel"), ChannelValue());
  EXPECT_EQ(*other.find("subtext")->string(), "Say **next field**.");
  EXPECT_EQ(*other.find("secondaryLabel")->string(), "View All Voice Commands");
  EXPECT_EQ(*other.find("warning")->string(), "That didn't work here. Try another text field.");
  EXPECT_EQ(*other.find("footnote")->string(), "Not working in this field?");
}

}  // namespace
}  // namespace app
