#pragma once
// A field for the selection strategies: one document held in memory whose
// host can be scripted to misbehave the ways real hosts do (a selection
// landing elsewhere, a search hit widened or shifted, endpoint moves that
// stop short, a selection that moves the focus).
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/tests/fakes/captured_log.h"
#include "runner/text_automation/selection/selection_surface.h"

namespace runner::text_automation::testing {

class FakeSelectionField : public SelectionSurface {
 public:
  explicit FakeSelectionField(std::u32string document) : document_(std::move(document)) {}

  // Where a selection of a range lands; as asked when not set.
  std::function<TextRange(TextRange)> landing;
  // What a search inside `within` reports for its exact hit; the hit when
  // not set.
  std::function<TextRange(TextRange hit, TextRange within)> report_hit;
  // The characters a move reports when it is not the plain one; nullopt
  // keeps the plain move.
  std::function<std::optional<int>(TextRange, Endpoint, int)> short_move;
  bool select_fails = false;
  bool focus_moves_on_select = false;
  // Selections after which the field reports none.
  bool loses_selection = false;

  std::optional<int> documentLength() override { return static_cast<int>(document_.size()); }

  std::optional<std::u32string> textOf(TextRange range) override {
    if (range.start < 0 || range.end < range.start || range.end > static_cast<int>(document_.size())) {
      return std::nullopt;
    }
    return document_.substr(range.start, range.end - range.start);
  }

  std::optional<TextRange> findText(TextRange within, std::u32string_view needle) override {
    ++searches;
    if (needle.empty() || within.start < 0 || within.end > static_cast<int>(document_.size())) return std::nullopt;
    std::u32string_view scope(document_.data() + within.start, within.end - within.start);
    std::size_t at = scope.find(needle);
    if (at == std::u32string_view::npos) return std::nullopt;
    TextRange hit{within.start + static_cast<int>(at), within.start + static_cast<int>(at + needle.size())};
    return report_hit ? report_hit(hit, within) : hit;
  }

  std::optional<int> moveEndpoint(TextRange& range, Endpoint endpoint, int count) override {
    if (short_move) {
      if (std::optional<int> moved = short_move(range, endpoint, count)) {
        int from = endpoint == Endpoint::start ? range.start : range.end;
        SetEndpoint(range, endpoint, from + *moved);
        return moved;
      }
    }
    return SelectionSurface::moveEndpoint(range, endpoint, count);
  }

  bool select(TextRange range) override {
    selects.push_back(range);
    if (select_fails) return false;
    selection_ = landing ? landing(range) : range;
    if (focus_moves_on_select) focus_unchanged_ = false;
    return true;
  }

  std::optional<TextRange> selection() override {
    if (loses_selection && !selects.empty()) return std::nullopt;
    return selection_;
  }

  bool scrollIntoView(TextRange) override {
    ++scrolls;
    return true;
  }
  std::optional<bool> focusUnchanged() override { return focus_unchanged_; }
  void logFocusSummary(const char*, const char*, const char*) override {}
  void pause(std::chrono::milliseconds duration) override { pauses.push_back(duration); }

  void setSelection(TextRange range) { selection_ = range; }
  const std::u32string& document() const { return document_; }

  std::vector<TextRange> selects;
  std::vector<std::chrono::milliseconds> pauses;
  int searches = 0;
  int scrolls = 0;

 private:
  std::u32string document_;
  std::optional<TextRange> selection_ = TextRange{0, 0};
  std::optional<bool> focus_unchanged_ = true;
};

// A field and a log, handed to the strategies as one call.
struct FieldUnderTest {
  explicit FieldUnderTest(std::u32string document) : field(std::move(document)) {}
  FakeSelectionField field;
  runner::testing::CapturedLog log;
  SelectionCall call() { return {field, log.log()}; }
};

}  // namespace runner::text_automation::testing
