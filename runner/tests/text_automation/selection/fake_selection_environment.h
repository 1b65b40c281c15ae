/*
 * Keeps one field as the shared state of the fake: surface() hands out its address and both window
 * readers cut their text from it, so a selection made by the code under test shows up in the next
 * window read around the caret. Tests script the field, the info and the browser answers first,
 * run a selection call, then read the counters and lists. Time stands still and pauses return at
 * once, so retries cost nothing.
 */
#pragma once
// The selection methods' surroundings for tests: a scripted focused field
// (or none), its document as a FakeSelectionField, windows read from that
// document around the caret or a target, and a browser module whose answers
// the test sets.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "runner/tests/text_automation/selection/fake_selection_field.h"
#include "runner/text_automation/selection/selection_environment.h"

namespace runner::text_automation::testing {

class FakeSelectionEnvironment : public SelectionEnvironment {
 public:
  explicit FakeSelectionEnvironment(std::u32string document) : field(std::move(document)) {}

  FakeSelectionField field;
  runner::testing::CapturedLog captured;
  // Engaged by default, so a field has focus; resetting it makes focusedField() answer nullopt.
  // This is independent of has_text, which takes away the text surface while the field keeps its
  // focus.
  std::optional<SelectionFieldInfo> info = SelectionFieldInfo{};
  bool has_text = true;

  // Browser module answers, in order; the last repeats.
  std::deque<BrowserSelection> by_offsets;
  std::deque<BrowserSelection> by_text;
  // Where the caret is after each arrow press.
  int caret_after_arrows = 0;

  // Holds names from the calls that push one, not a full trace: window reads and arrow presses
  // have counters, and restore labels go to their own list.
  std::vector<std::string> calls;
  std::vector<std::string> restored;
  int window_reads = 0;
  int arrows_right = 0;
  int arrows_left = 0;

  NativeLog& log() override { return captured.log(); }
  // A constant clock: the difference between two readings is zero, so a wait that ends only by
  // this clock would not end.
  std::chrono::steady_clock::time_point now() override { return {}; }
  void rememberForeground() override { calls.push_back("rememberForeground"); }
  void restoreTargetIfDrifted(const char* label) override { restored.emplace_back(label); }

  std::optional<SelectionFieldInfo> focusedField() override {
    calls.push_back("focusedField");
    return info;
  }
  SelectionSurface* surface() override { return has_text ? &field : nullptr; }
  std::string focusKey() override { return "atspi:test|type:50004|class:|name:"; }
  std::int64_t rootWindowHandle() override { return 0x400001; }

  // The asked offsets are written over the scripted answer, so a test sets just the outcome. With
  // no script the result is a default BrowserSelection that still carries them.
  BrowserSelection browserSelectByOffsets(int start, int end, const std::u32string*, bool) override {
    calls.push_back("browserSelectByOffsets");
    BrowserSelection result = next(by_offsets);
    result.requested_start = start;
    result.requested_end = end;
    return result;
  }
  BrowserSelection browserSelectByText(const std::u32string&, int) override {
    calls.push_back("browserSelectByText");
    return next(by_text);
  }
  BrowserSelection browserReadSelectionOffsets() override {
    BrowserSelection read;
    read.ok = true;
    read.actual_start = read.actual_end = caret_after_arrows;
    return read;
  }
  // The caret is not clamped to the document: one left press from 0 gives -1.
  void tapArrow(bool right) override {
    ++(right ? arrows_right : arrows_left);
    caret_after_arrows += right ? 1 : -1;
  }
  void pause(std::chrono::milliseconds) override {}

  std::optional<FieldWindow> readWindowAroundTarget(int target_start, int target_end, int window_before,
                                                    int window_after, const std::u32string&, int) override {
    ++window_reads;
    std::optional<FieldWindow> window = windowAround({target_start, target_end}, window_before, window_after);
    // Rebased to the window: a target at 14 read with 10 characters before it gives a window
    // starting at 4 and a target offset of 10.
    if (window) window->target_offset = target_start - window->range.start;
    return window;
  }
  std::optional<FieldWindow> readWindowAroundCaret(int window_before, int window_after) override {
    // Counted before the selection is known, so a read that fails for want of a selection counts
    // too.
    ++window_reads;
    std::optional<TextRange> selection = field.selection();
    if (!selection) return std::nullopt;
    return windowAround(*selection, window_before, window_after);
  }

 private:
  static BrowserSelection next(std::deque<BrowserSelection>& answers) {
    if (answers.empty()) return {};
    BrowserSelection answer = answers.front();
    // The last answer is kept: a script of A, B yields A, B, B and so on.
    if (answers.size() > 1) answers.pop_front();
    return answer;
  }

  // The range must start inside the document or at its end, since substr throws beyond it. A side
  // is flagged as clipped when the window touches that edge of the document: a caret at 0 in 400
  // characters with 100 on both sides gives 0-100, clipped at the start and not at the end.
  std::optional<FieldWindow> windowAround(TextRange around, int window_before, int window_after) {
    const int size = static_cast<int>(field.document().size());
    FieldWindow window;
    const int start = std::max(0, around.start - window_before);
    const int end = std::min(size, around.end + window_after);
    window.range = {start, end};
    window.text = field.document().substr(start, end - start);
    window.clipped_start = start == 0;
    window.clipped_end = end == size;
    // Offsets relative to the window, not clamped to it: with the selection at 0 and a window
    // starting at 50 they are -50. Without a selection the FieldWindow defaults stay.
    if (std::optional<TextRange> selection = field.selection()) {
      window.selection_start = selection->start - start;
      window.selection_end = selection->end - start;
    }
    return window;
  }
};

}  // namespace runner::text_automation::testing
