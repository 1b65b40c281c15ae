// The remote field probe over a scripted remote field: text at the end is
// found by two tail copies, an over-long first copy stops the probe, copies
// are polled within the limit, and the user's clipboard comes back on
// every path.
#include "app/scratchpad/remote_field_probe.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// A remote field: Shift+Left extends a selection from the end, Ctrl+C puts
// it on the clipboard `copyDelayPolls` polls later (the first one puts
// `firstCopy` there when that is set, as an editor that copies a whole
// line does).
class RemoteField {
 public:
  Text field;
  std::optional<Text> clipboard;
  std::optional<Text> firstCopy;
  int copyDelayPolls = 0;
  bool throwOnKeys = false;
  int copies = 0;
  std::vector<std::string> keys;

  bool press(int key, bool ctrl, bool shift, int count) {
    if (throwOnKeys) throw std::runtime_error("keys refused");
    std::string name = std::to_string(key);
    if (ctrl) name += " ctrl";
    if (shift) name += " shift";
    if (count > 1) {
      name += " x";
      name += std::to_string(count);
    }
    keys.push_back(name);
    if (key == RemoteFieldProbe::kEnd) selected_ = 0;
    if (key == RemoteFieldProbe::kLeft && shift) selected_ = std::min(field.size(), selected_ + static_cast<std::size_t>(count));
    if (key == RemoteFieldProbe::kC && ctrl) {
      ++copies;
      pending_ = copies == 1 && firstCopy ? *firstCopy : field.substr(field.size() - selected_);
      wait_ = copyDelayPolls;
    }
    return true;
  }
  std::optional<Text> read() {
    if (pending_ && wait_-- <= 0) {
      if (!pending_->empty()) clipboard = *pending_;
      pending_.reset();
    }
    if (!clipboard || clipboard->empty()) return std::nullopt;
    return clipboard;
  }

 private:
  std::size_t selected_ = 0;
  std::optional<Text> pending_;
  int wait_ = 0;
};

class RemoteFieldProbeTest : public ::testing::Test {
 protected:
  bool probe(std::chrono::milliseconds limit = 1200ms) {
    return uiruntime::testing::awaitTask(prober.probe([this] { return live; }, limit)).value_or(false);
  }

  RemoteField remote;
  bool live = true;
  test::CapturingLogger logger;
  RemoteFieldProbe prober{{.sendKey = [this](int key, bool ctrl, bool shift, int count) -> QCoro::Task<bool> {
                             co_return remote.press(key, ctrl, shift, count);
                           },
                           .readClipboard = [this]() -> QCoro::Task<std::optional<Text>> { co_return remote.read(); },
                           .writeClipboard = [this](Text text) -> QCoro::Task<> {
                             remote.clipboard = std::move(text);
                             co_return;
                           },
                           .delay = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; }},
                          logger};
};

TEST_F(RemoteFieldProbeTest, TextAtTheFieldsEndIsFoundAndTheClipboardComesBack) {
  remote.field = U"Chest clear";
  remote.clipboard = U"the user's text";
  EXPECT_TRUE(probe());
  EXPECT_EQ(remote.copies, 2);
  EXPECT_EQ(remote.clipboard, std::optional<Text>(U"the user's text"));
  EXPECT_EQ(remote.keys.back(), "35 ctrl");  // back at the end

  remote = RemoteField{};
  remote.clipboard = U"the user's text";
  EXPECT_FALSE(probe());  // an empty field copies nothing
  EXPECT_EQ(remote.clipboard, std::optional<Text>(U"the user's text"));

  remote = RemoteField{};
  remote.field = U"ok then";
  EXPECT_TRUE(probe());
  EXPECT_EQ(remote.clipboard, std::optional<Text>(U""));  // there was none: emptied again
}

TEST_F(RemoteFieldProbeTest, AFirstCopyOf65CharactersOrMoreEndsTheProbe) {
  struct Row {
    std::size_t length;
    bool found;
    int copies;
  };
  for (const Row row : {Row{64, true, 2}, Row{65, false, 1}, Row{200, false, 1}}) {
    SCOPED_TRACE(row.length);
    remote = RemoteField{};
    remote.field = U"Chest clear";
    remote.firstCopy = Text(row.length, U'x');
    EXPECT_EQ(probe(), row.found);
    EXPECT_EQ(remote.copies, row.copies);
  }
}

TEST_F(RemoteFieldProbeTest, ACopyIsPolledForWithinTheLimitWhileLive) {
  remote.field = U"Chest clear";
  remote.copyDelayPolls = 9;  // the tenth poll sees it
  EXPECT_TRUE(probe(800ms));
  remote = RemoteField{};
  remote.field = U"Chest clear";
  remote.copyDelayPolls = 10;  // after the tenth of 800 ms
  EXPECT_FALSE(probe(800ms));
  remote = RemoteField{};
  remote.field = U"Chest clear";
  remote.copyDelayPolls = 10;
  EXPECT_TRUE(probe(1200ms));  // fifteen polls

  remote = RemoteField{};
  remote.field = U"Chest clear";
  remote.clipboard = U"kept";
  live = false;
  EXPECT_FALSE(probe());
  EXPECT_TRUE(remote.keys.empty());
  EXPECT_EQ(remote.clipboard, std::optional<Text>(U"kept"));
}

TEST_F(RemoteFieldProbeTest, AFailureIsLoggedAndTheClipboardStillComesBack) {
  remote.field = U"Chest clear";
  remote.clipboard = U"the user's text";
  remote.throwOnKeys = true;
  EXPECT_FALSE(probe());
  EXPECT_EQ(remote.clipboard, std::optional<Text>(U"the user's text"));
  ASSERT_EQ(logger.at(test::LogEntry::Level::warning).size(), 1u);
  EXPECT_EQ(logger.at(test::LogEntry::Level::warning)[0].message, "EHR scratchpad could not look for a remote text field");
}

}  // namespace
}  // namespace app
