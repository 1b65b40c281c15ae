// The editor restore over a scripted screen and recorded recognitions: what
// is remembered, when a restore clicks, where, and when it refuses.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "base/utf.h"
#include "runner/tests/fakes/captured_log.h"
#include "runner/tests/text_automation/fakes/fake_clock.h"
#include "runner/tests/text_automation/fakes/fake_desktop.h"
#include "runner/tests/text_automation/scratchpad/fake_restore_screen.h"
#include "runner/tests/text_automation/scratchpad/recorded_words.h"
#include "runner/text_automation/scratchpad/editor_restore_parts.h"

namespace runner::text_automation::scratchpad {
namespace {

using namespace std::chrono_literals;
using testing::FakeRestoreScreen;
using testing::FakeWindow;
using testing::RecordedRecognizer;
using text_automation::testing::FakeAutomationClock;
using text_automation::testing::InlineGuiThread;

constexpr WindowId kRemote = 0x400001;
constexpr WindowId kLocal = 0x500001;
constexpr WindowId kOverlay = 0x600001;
constexpr auto kBound = 60s;
const PixelBox kRemoteRect{100, 50, 1000, 550};

class FakeTransferCheck final : public RestoreTransferCheck {
 public:
  explicit FakeTransferCheck(FakeRestoreScreen*& screen) : screen_(screen) {}
  bool valid = true;
  // The clicks already sent when each tag was asked for.
  std::vector<std::pair<int, std::size_t>> tags;
  bool transferStillValid() override { return valid; }
  void expectRestoreClick(int events) override { tags.emplace_back(events, screen_->clicks().size()); }

 private:
  FakeRestoreScreen*& screen_;
};

// The completion's calls, waited for with a bound.
class Replies {
 public:
  std::function<void(bool)> completion() {
    return [this](bool ok) {
      std::lock_guard lock(mutex_);
      answers_.push_back(ok);
      changed_.notify_all();
    };
  }
  std::optional<bool> wait(std::size_t count = 1) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kBound, [&] { return answers_.size() >= count; })) return std::nullopt;
    return answers_[count - 1];
  }
  std::vector<bool> answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> answers_;
};

// Everything a restore runs over, scripted.
struct Rig {
  Rig() : check(screen) {
    auto made_screen = std::make_unique<FakeRestoreScreen>();
    screen = made_screen.get();
    screen->addWindow(kLocal, FakeWindow{"Gedit", 10, "notes.txt", {0, 0, 600, 400}});
    screen->addWindow(kRemote, FakeWindow{"Transparent Windows Client", 77, "Encounter - Remote", kRemoteRect});
    screen->setActive(kRemote);
    auto made_recognizer =
        std::make_unique<RecordedRecognizer>(testing::RecordedPassageLines(), testing::kPassageWidth);
    recognizer = made_recognizer.get();
    EditorRestoreSettings settings;
    settings.remote_window_classes.push_back("Remote Viewer");
    restore = MakeScratchpadEditorRestore(EditorRestoreParts{
        captured.log(), gui, check, clock, std::move(made_screen), std::move(made_recognizer),
        [this](std::chrono::milliseconds pause) { pauses.push_back(pause); }, settings});
  }

  // The centre of the recorded word, on screen.
  static std::pair<int, int> onScreenCentre(std::size_t line, std::size_t word) {
    const PixelBox box = testing::RecordedPassageLines()[line][word].box;
    return {(box.left + box.right) / 2 + kRemoteRect.left, (box.top + box.bottom) / 2 + kRemoteRect.top};
  }

  std::optional<bool> restoreOnce(const std::string& source) {
    Replies replies;
    restore->RestoreEditor(source, replies.completion());
    return replies.wait();
  }

  runner::testing::CapturedLog captured;
  FakeAutomationClock clock;
  InlineGuiThread gui;
  FakeRestoreScreen* screen = nullptr;
  FakeTransferCheck check;
  RecordedRecognizer* recognizer = nullptr;
  std::vector<std::chrono::milliseconds> pauses;
  std::unique_ptr<ScratchpadEditorRestore> restore;
};

class EditorRestoreTest : public ::testing::Test, public Rig {};

TEST_F(EditorRestoreTest, RemembersOnlyARemoteWindowAndForgetsOnEveryCall) {
  screen->addWindow(0x700001, FakeWindow{"Remote Viewer", 88, "Other remote", {0, 0, 300, 300}});
  screen->addWindow(0x700002, FakeWindow{"transparent windows client", 89, "Lower case", {0, 0, 300, 300}});
  struct Row {
    std::optional<WindowId> foreground;
    bool remembered;
  };
  const Row rows[] = {
      {kRemote, true},
      {kLocal, false},  // and the remote one is forgotten
      {0x700001, true},  // a class from the setting
      {0x700002, false},  // the class compares exactly
      {kRemote, true},
      {std::nullopt, false},
      {0x7fffff, false},  // gone
  };
  std::int32_t generation = restore->rememberedEditor().generation;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.foreground.value_or(0));
    EXPECT_EQ(restore->RememberScratchpadEditorWindow(row.foreground), row.remembered);
    const RememberedEditor saved = restore->rememberedEditor();
    EXPECT_EQ(saved.generation, ++generation);
    EXPECT_EQ(saved.window, row.remembered ? *row.foreground : 0);
    if (row.foreground == kRemote) {
      EXPECT_EQ(saved.pid, 77u);
      EXPECT_EQ(saved.title, "Encounter - Remote");
    }
    if (!row.remembered) {
      EXPECT_EQ(saved, (RememberedEditor{0, 0, "", generation}));
    }
  }
}

TEST_F(EditorRestoreTest, ClicksTheMiddleWordOfTheLongestLineAndPutsThePointerBack) {
  ASSERT_TRUE(restore->RememberScratchpadEditorWindow(kRemote));
  screen->setPointer({640, 900, false, false});
  EXPECT_EQ(restoreOnce(testing::PassageText()), true);
  const auto [x, y] = onScreenCentre(0, 4);  // "tightness"
  ASSERT_EQ(screen->clicks().size(), 1u);
  EXPECT_EQ(screen->clicks()[0].x, x);
  EXPECT_EQ(screen->clicks()[0].y, y);
  EXPECT_EQ(screen->clicks()[0].back_x, 640);
  EXPECT_EQ(screen->clicks()[0].back_y, 900);
  // The guard heard of the four events before they went.
  EXPECT_EQ(check.tags, (std::vector<std::pair<int, std::size_t>>{{4, 0}}));
  EXPECT_EQ(recognizer->recognitions(), 1);
  EXPECT_TRUE(captured.contains("[ScratchpadFocus] Source text activated=1 evidence=63"));
  // The capture's line gives the source's whole length and the screen's DPI.
  const std::string passage = testing::PassageText();
  EXPECT_TRUE(captured.contains(" sourceChars=" + std::to_string(base::utf8_to_u32(passage).size()) + " dpi=144"));
}

TEST_F(EditorRestoreTest, RefusesAtOnceWithoutACurrentEditor) {
  struct Row {
    const char* name;
    std::function<void(Rig&)> arrange;
  };
  const Row rows[] = {
      {"nothing remembered", [](Rig& t) { t.restore->RememberScratchpadEditorWindow(kLocal); }},
      {"another window in front", [](Rig& t) { t.screen->setActive(kLocal); }},
      {"retitled", [](Rig& t) { t.screen->update(kRemote, [](FakeWindow& w) { w.title += "*"; }); }},
      {"another process", [](Rig& t) { t.screen->update(kRemote, [](FakeWindow& w) { w.pid = 78; }); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig& t = *this;
    ASSERT_TRUE(restore->RememberScratchpadEditorWindow(kRemote));
    row.arrange(t);
    EXPECT_EQ(restoreOnce(testing::PassageText()), false);
    EXPECT_EQ(screen->captures(), 0);
    screen->setActive(kRemote);
    screen->update(kRemote, [](FakeWindow& w) {
      w.title = "Encounter - Remote";
      w.pid = 77;
    });
  }
  EXPECT_TRUE(captured.contains("[ScratchpadFocus] Original window is not current"));
  EXPECT_TRUE(screen->clicks().empty());
}

// The user's hand on the mouse, the screen changing, a newer remember, a
// transfer that lost its guard: each ends the restore with false and no
// click.
TEST_F(EditorRestoreTest, RefusesWhenTheUserOrTheScreenMoves) {
  struct Row {
    const char* name;
    std::function<void(Rig&)> arrange;
    int recognitions;
    const char* log;
  };
  const Row rows[] = {
      {"left button held", [](Rig& t) { t.screen->setPointer({5, 5, true, false}); }, 0, nullptr},
      {"pointer moved during recognition",
       [](Rig& t) {
         t.screen->onCapture([&t](int) { t.screen->setPointer({6, 5, false, false}); });
       },
       1, "No stable source-text target"},
      {"right button pressed during recognition",
       [](Rig& t) {
         t.screen->onCapture([&t](int) { t.screen->setPointer({5, 5, false, true}); });
       },
       1, "No stable source-text target"},
      {"remembered again meanwhile",
       [](Rig& t) {
         t.screen->onCapture([&t](int n) {
           if (n == 2) t.restore->RememberScratchpadEditorWindow(kRemote);
         });
       },
       1, "No stable source-text target"},
      {"repainted under the match every time",
       [](Rig& t) {
         t.screen->onCapture([&t](int n) {
           if (n % 2 == 1) t.screen->update(kRemote, [n](FakeWindow& w) { w.shade = static_cast<std::uint8_t>(n); });
         });
       },
       3, "Recognition unsettled attempt=3"},
      {"moved under the match",
       [](Rig& t) {
         t.screen->onCapture([&t](int) {
           t.screen->update(kRemote, [](FakeWindow& w) { w.rect = {w.rect.left + 1, 50, w.rect.right + 1, 550}; });
         });
       },
       3, "Recognition unsettled attempt=3"},
      {"transfer guard broken", [](Rig& t) { t.check.valid = false; }, 1,
       "No stable source-text target"},
      {"deadline passed during recognition",
       [](Rig& t) { t.screen->onCapture([&t](int) { t.clock.advance(9s); }); }, 1,
       "No stable source-text target"},
      {"another window in front at the click",
       [](Rig& t) {
         t.screen->onCapture([&t](int n) {
           if (n == 2) t.screen->setActive(kLocal);
         });
       },
       1, "No stable source-text target"},
      {"recognizer failed", [](Rig& t) { t.recognizer->fail = true; }, 1,
       "Local recognition unavailable"},
      {"no recognition language", [](Rig& t) { t.recognizer->no_engine = true; }, 6,
       "Recognition unsettled attempt=3"},
      {"window unmapped",
       [](Rig& t) { t.screen->update(kRemote, [](FakeWindow& w) { w.mapped = false; }); }, 0,
       "Recognition unsettled attempt=3"},
      {"window off the screen",
       [](Rig& t) { t.screen->update(kRemote, [](FakeWindow& w) { w.rect = {900, 50, 1800, 550}; }); },
       0, "Recognition unsettled attempt=3"},
      {"wider than 4096",
       [](Rig& t) { t.screen->update(kRemote, [](FakeWindow& w) { w.rect = {0, 0, 4097, 500}; }); },
       0, "Recognition unsettled attempt=3"},
      {"covered by another window",
       [](Rig& t) {
         t.screen->addWindow(kOverlay, FakeWindow{"Overlay", 5, "overlay", kRemoteRect});
       },
       6, "Recognition unsettled attempt=3"},
      {"the click would land on another window",
       [](Rig& t) {
         t.screen->onCapture([&t](int n) {
           if (n == 2) t.screen->addWindow(kOverlay, FakeWindow{"Overlay", 5, "overlay", kRemoteRect});
         });
       },
       1, "No stable source-text target"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig t;
    ASSERT_TRUE(t.restore->RememberScratchpadEditorWindow(kRemote));
    row.arrange(t);
    EXPECT_EQ(t.restoreOnce(testing::PassageText()), false);
    EXPECT_EQ(t.recognizer->recognitions(), row.recognitions);
    EXPECT_TRUE(t.screen->clicks().empty());
    if (row.log != nullptr) {
      EXPECT_TRUE(t.captured.contains(row.log));
    }
  }
}

TEST_F(EditorRestoreTest, AnUnsettledAttemptIsRepeatedAfterAPause) {
  ASSERT_TRUE(restore->RememberScratchpadEditorWindow(kRemote));
  // The caret blinks once, between the first capture and its check.
  screen->onCapture([this](int n) {
    if (n == 1) screen->update(kRemote, [](FakeWindow& w) { w.shade = 0x41; });
  });
  EXPECT_EQ(restoreOnce(testing::PassageText()), true);
  EXPECT_TRUE(captured.contains("[ScratchpadFocus] Recognition unsettled attempt=1"));
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{150ms}));
  EXPECT_EQ(screen->clicks().size(), 1u);
}

TEST_F(EditorRestoreTest, TriesTwiceTheSizeOnlyWhenTheFirstPassFindsNothing) {
  ASSERT_TRUE(restore->RememberScratchpadEditorWindow(kRemote));
  EXPECT_EQ(restoreOnce("A source text that is nowhere on this screen at all, not a single word of it"), false);
  EXPECT_EQ(recognizer->widths(), (std::vector<int>{900, 1800, 900, 1800, 900, 1800}));
  EXPECT_EQ(restoreOnce(""), false);
}

TEST_F(EditorRestoreTest, APartlySentClickAnswersFalse) {
  ASSERT_TRUE(restore->RememberScratchpadEditorWindow(kRemote));
  screen->click_events_sent = 2;
  EXPECT_EQ(restoreOnce(testing::PassageText()), false);
  EXPECT_EQ(screen->clicks().size(), 1u);
  EXPECT_TRUE(captured.contains("[ScratchpadFocus] Source text activated=0 evidence=63"));
}

// Two restores at once would click the same word twice, which the editor
// takes for a double click selecting the word, and the transfer's paste
// would then replace it. While one is in flight a second answers false.
TEST_F(EditorRestoreTest, OneRestoreAtATime) {
  ASSERT_TRUE(restore->RememberScratchpadEditorWindow(kRemote));
  recognizer->hold();
  Replies first;
  restore->RestoreEditor(testing::PassageText(), first.completion());
  ASSERT_TRUE(recognizer->waitRunning(kBound));
  Replies second;
  restore->RestoreEditor(testing::PassageText(), second.completion());
  EXPECT_EQ(second.wait(), false);
  recognizer->release();
  EXPECT_EQ(first.wait(), true);
  EXPECT_EQ(screen->clicks().size(), 1u);
  EXPECT_EQ(second.answers().size(), 1u);
  // Once it has answered, the next may run.
  EXPECT_EQ(restoreOnce(testing::PassageText()), true);
  EXPECT_EQ(screen->clicks().size(), 2u);
}

}  // namespace
}  // namespace runner::text_automation::scratchpad
