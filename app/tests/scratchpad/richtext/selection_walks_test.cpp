// Keyboard selection walks over an editor that only takes keys: a copy
// proves each selection, the nearer edge is walked from, a walk that lands
// early is corrected and the correction kept, repeated text is proven with
// context, long ranges are probed by words or lines, and a body from offset
// 0 is a plain Ctrl+A.
#include "app/scratchpad/richtext/selection_walks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/scratchpad/richtext/graphemes.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

// An editor of one ASCII text that moves a caret and an anchor as the keys
// say; it can drop the first plain Right presses after each Ctrl+Home.
class KeyEditor {
 public:
  explicit KeyEditor(Text text) : text_(std::move(text)) {}
  // Reloaded into dropping_ by each Home press, so every walk from the start falls short by the
  // same amount. Ctrl+Right and Shift+Right never use it up.
  int droppedRights = 0;
  std::vector<std::string> keys;
  int copies = 0;

  // Records one entry per call, not per repeat: count 6 gives "right x6", count 1 gives plain
  // "right". The tests compare these strings exactly, so how presses are grouped into calls
  // matters too.
  bool press(int key, bool ctrl, bool shift, int count) {
    std::string name = ctrl ? "ctrl+" : "";
    if (shift) name += "shift+";
    name += keyName(key);
    if (count > 1) {
      name += " x";
      name += std::to_string(count);
    }
    keys.push_back(name);
    for (int k = 0; k < count; ++k) step(key, ctrl, shift);
    return true;
  }
  // The anchor may lie on either side of the caret, as after shift+left, so the lower one is the
  // start. With nothing selected this gives an empty text, not nullopt.
  std::optional<Text> copy() {
    ++copies;
    const std::size_t from = std::min(anchor_, caret_);
    return text_.substr(from, std::max(anchor_, caret_) - from);
  }

 private:
  static std::string keyName(int key) {
    switch (key) {
      case walk_key::kEnd: return "end";
      case walk_key::kHome: return "home";
      case walk_key::kLeft: return "left";
      case walk_key::kRight: return "right";
      case walk_key::kUp: return "up";
      case walk_key::kDown: return "down";
      case walk_key::kA: return "a";
    }
    return "?";
  }
  // The search starts at at - 1 so that a caret standing on a line feed still belongs to the line
  // it ends. In "ab\ncd", position 2 gives 0 and position 3 gives 3.
  std::size_t lineStart(std::size_t at) const {
    const std::size_t lf = at == 0 ? Text::npos : text_.rfind(U'\n', at - 1);
    return lf == Text::npos ? 0 : lf + 1;
  }
  static bool wordChar(char32_t c) { return std::isalnum(static_cast<int>(c)) != 0; }
  // Moves a local position and commits it at the end, where the anchor follows unless shift is
  // held. Ctrl+A sets both ends itself and must return early, or the commit would collapse its
  // selection.
  void step(int key, bool ctrl, bool shift) {
    const std::size_t size = text_.size();
    std::size_t at = caret_;
    switch (key) {
      case walk_key::kHome:
        at = 0;
        dropping_ = droppedRights;
        break;
      case walk_key::kEnd:
        at = size;
        break;
      case walk_key::kA:
        anchor_ = 0;
        caret_ = size;
        return;
      case walk_key::kRight:
        // Skips the rest of the word, then everything up to the next one, line feeds included:
        // from 0 in "ab XY" the caret lands on 3. Ctrl+Left mirrors this and stops at a word's
        // start.
        if (ctrl) {
          while (at < size && wordChar(text_[at])) ++at;
          while (at < size && !wordChar(text_[at])) ++at;
        } else if (!shift && dropping_ > 0) {
          // The press is swallowed after press() has recorded it, so keys shows the full count
          // while the caret lags behind.
          --dropping_;
        } else if (at < size) {
          ++at;
        }
        break;
      case walk_key::kLeft:
        if (ctrl) {
          while (at > 0 && !wordChar(text_[at - 1])) --at;
          while (at > 0 && wordChar(text_[at - 1])) --at;
        } else if (at > 0) {
          --at;
        }
        break;
      // Keeps the column but stops at the end of a shorter line. In "abcd\nxy\nz" from 3, the
      // column is 3 and the target 8 is held at 7. On the last line the caret goes to the end of
      // the text.
      case walk_key::kDown: {
        const std::size_t column = at - lineStart(at);
        const std::size_t next = text_.find(U'\n', at);
        if (next == Text::npos) {
          at = size;
        } else {
          // When the next line is the last one, find returns npos and min turns it into the text
          // size.
          const std::size_t nextEnd = std::min(size, text_.find(U'\n', next + 1));
          at = std::min(nextEnd, next + 1 + column);
        }
        break;
      }
      case walk_key::kUp: {
        const std::size_t start = lineStart(at);
        if (start == 0) {
          at = 0;
        } else {
          // start - 1 is the line feed ending the previous line, the furthest the caret may go
          // there. In "ab\nwxyz" from 6, column 3 is held at 2.
          at = std::min(start - 1, lineStart(start - 1) + (at - start));
        }
        break;
      }
    }
    caret_ = at;
    if (!shift) anchor_ = at;
  }

  Text text_;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  int dropping_ = 0;
};

// The callbacks handed to SelectionWalks capture this fixture and read its members when called, so
// a test can change active or the editor's settings after the session is built.
class SelectionWalksTest : public ::testing::Test {
 protected:
  // Each call replaces the editor, which resets keys, copies and droppedRights; the log carries
  // over. Callbacks of an earlier session would then reach the new editor, so finish with one
  // session before making the next.
  SelectionWalks walks(const Text& source) {
    editor = std::make_unique<KeyEditor>(source);
    return SelectionWalks(source, {.sendKey = [this](int key, bool ctrl, bool shift, int count) -> QCoro::Task<bool> {
                                     co_return active && editor->press(key, ctrl, shift, count);
                                   },
                                   .delay = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; },
                                   .copySelection = [this](std::optional<Text>, bool, bool)
                                       -> QCoro::Task<std::optional<Text>> { co_return editor->copy(); },
                                   .isActive = [this] { return active; },
                                   .log = [this](const std::string& line) { log.push_back(line); }});
  }
  // A task that yields no value counts as false.
  static bool run(QCoro::Task<bool> task) { return uiruntime::testing::awaitTask(std::move(task)).value_or(false); }
  // The text must occur at or after from; otherwise npos becomes a start of -1.
  static TextEdit rangeOf(const Text& source, const Text& text, std::size_t from = 0) {
    const auto start = static_cast<std::int64_t>(source.find(text, from));
    return {start, start + static_cast<std::int64_t>(text.size()), U""};
  }
  bool logged(const std::string& prefix) const {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.starts_with(prefix); });
  }

  std::unique_ptr<KeyEditor> editor;
  bool active = true;
  std::vector<std::string> log;
};

TEST_F(SelectionWalksTest, AUniqueRangeIsWalkedFromTheNearerEdgeAndProvenByOneCopy) {
  const Text source = U"Chest clear today. Plan rest.";
  SelectionWalks near = walks(source);
  EXPECT_TRUE(run(near.selectRange(rangeOf(source, U"clear"))));
  // "clear" starts at 6 with 18 characters after it, so the start is nearer. "rest" below has 24
  // before it and one after it, hence a single left from the end.
  EXPECT_EQ(editor->keys, (std::vector<std::string>{"ctrl+home", "right x6", "shift+right x5"}));
  EXPECT_EQ(editor->copies, 1);

  SelectionWalks far = walks(source);
  EXPECT_TRUE(run(far.selectRange(rangeOf(source, U"rest"))));
  EXPECT_EQ(editor->keys, (std::vector<std::string>{"ctrl+end", "left", "shift+left x4"}));

  const Text even = U"ab XY cd";  // two graphemes... three each side
  SelectionWalks tie = walks(even);
  EXPECT_TRUE(run(tie.selectRange(rangeOf(even, U"XY"))));
  EXPECT_EQ(editor->keys.front(), "ctrl+home");
}

TEST_F(SelectionWalksTest, AWalkThatLandsEarlyIsCorrectedAndTheCorrectionKept) {
  const Text source = U"Chest clear today. Plan rest and fluids.";
  SelectionWalks session = walks(source);
  // Set after walks(), which makes a fresh editor with nothing dropped.
  editor->droppedRights = 3;
  EXPECT_TRUE(run(session.selectRange(rangeOf(source, U"today"))));
  // Twelve rights with three dropped land on 9. The shifted presses are not dropped, so five
  // characters are still selected and the length gap is 0.
  EXPECT_TRUE(logged("selection walk=1 landedAt=9 wanted=12 offsetGap=3 lengthGap=0"));
  EXPECT_EQ(session.offsetCorrection(), 3);
  // The next range starts from the correction: one walk.
  log.clear();
  editor->copies = 0;
  EXPECT_TRUE(run(session.selectRange(rangeOf(source, U"clear"))));
  // "clear" starts at 6, so nine rights are needed to arrive there while three are still dropped.
  // A single copy shows that the first walk already hit.
  EXPECT_EQ(editor->copies, 1);
  EXPECT_FALSE(logged("selection walk="));
}

TEST_F(SelectionWalksTest, RepeatedTextIsProvenWithContextAndShrunkBack) {
  const Text source = U"ab ab cd";
  SelectionWalks session = walks(source);
  const TextEdit middle = rangeOf(source, U"ab", 3);
  EXPECT_TRUE(run(session.selectRange(middle)));
  // Widened by context until unique ("ab " is not, "ab c" is), then back
  // to the wanted two characters.
  EXPECT_EQ(editor->keys, (std::vector<std::string>{"ctrl+home", "right x3", "shift+right x2", "shift+right x2",
                                                    "shift+left x2"}));
  // "ab" also occurs at 0, so the text alone cannot tell which one is selected; the check must
  // still report offset 3.
  const std::optional<SelectionCheck> check =
      uiruntime::testing::awaitTask(session.verifySelection(middle, false)).value_or(std::nullopt);
  EXPECT_EQ(check, (SelectionCheck{3, U"ab"}));
}

TEST_F(SelectionWalksTest, OnlyLongSidesAreProbedByWordsOrLines) {
  // Appends whole ten-character chunks and cuts the excess, so TARGET has exactly the requested
  // number of characters on each side: 63 comes from seven chunks cut down from 70.
  const auto text = [](std::size_t before, std::size_t after) {
    Text source;
    for (std::size_t k = 0; k < before; k += 10) source += U"word word\n";
    source.resize(before);
    source += U"TARGET";
    for (std::size_t k = 0; k < after; k += 10) source += U"\nword word";
    source.resize(before + 6 + after);
    return source;
  };
  struct Row {
    const char* name;
    std::size_t before;
    std::size_t after;
    const char* probe;  // none: no probe
  };
  // The shorter side decides: 63 on either side gives no probe however long the other is, 64
  // brings a word probe and 192 a line probe.
  const Row rows[] = {
      {"63 before", 63, 400, nullptr},
      {"63 after", 400, 63, nullptr},
      {"64 and 191", 64, 191, "word probe"},
      {"192 on both sides", 192, 192, "line probe"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The log belongs to the fixture, so a probe line from the previous row would otherwise count
    // for this one.
    log.clear();
    const Text source = text(row.before, row.after);
    SelectionWalks session = walks(source);
    EXPECT_TRUE(run(session.selectRange(rangeOf(source, U"TARGET"))));
    // Any one of these signs counts as a probe, and a row without a probe must show none of them.
    EXPECT_EQ(session.probeSpent() || logged("word probe") || logged("line probe") || session.lineProbePlan().has_value(),
              row.probe != nullptr);
    if (row.probe != nullptr) {
      EXPECT_TRUE(logged(row.probe)) << testing::PrintToString(log);
    }
  }
}

TEST_F(SelectionWalksTest, ABodyFromOffsetZeroIsCtrlAAndOtherBodiesAreChecked) {
  const Text source = U"Header line\nBody text here";
  SelectionWalks session = walks(source);
  EXPECT_EQ(uiruntime::testing::awaitTask(session.selectFromOffset(0)).value_or(std::nullopt), std::int64_t{0});
  EXPECT_EQ(editor->keys, std::vector<std::string>{"ctrl+a"});
  editor->keys.clear();
  EXPECT_EQ(uiruntime::testing::awaitTask(session.selectFromOffset(12)).value_or(std::nullopt), std::int64_t{12});
  // The anchor stays at the end while the caret jumps to 0 and walks 12 right, past "Header line"
  // and its line feed, leaving the body selected.
  EXPECT_EQ(editor->keys, (std::vector<std::string>{"ctrl+end", "ctrl+shift+home", "shift+right x12"}));
}

TEST_F(SelectionWalksTest, NothingIsPressedOnceTheTransferIsNoLongerActive) {
  const Text source = U"Chest clear today.";
  SelectionWalks session = walks(source);
  // sendKey tests active before it touches the editor, so an attempted press would fail without
  // being recorded.
  active = false;
  EXPECT_FALSE(run(session.selectRange(rangeOf(source, U"clear"))));
  EXPECT_TRUE(editor->keys.empty());
  EXPECT_FALSE(run(session.pressRepeated(walk_key::kRight, 40, false, false)));
}

TEST(Graphemes, CountsAndSlicesAreUserPerceivedCharacters) {
  const Text text = U"e\u0301a\U0001F600\n\U0001F1E9\U0001F1EA";  // e + accent, a, emoji, LF, a flag
  // Seven code points make five graphemes: the accent joins its e, and the two regional indicators
  // form one flag.
  EXPECT_EQ(graphemeCount(text), 5);
  EXPECT_EQ(graphemeCount(U""), 0);
  EXPECT_EQ(firstGraphemes(text, 1), U"e\u0301");
  EXPECT_EQ(lastGraphemes(text, 1), U"\U0001F1E9\U0001F1EA");
  // Asking for more graphemes than there are gives the whole text.
  EXPECT_EQ(lastGraphemes(text, 9), text);
  EXPECT_EQ(firstGraphemes(text, 0), U"");
}

}  // namespace
}  // namespace app
