#pragma once
// What a write can tell about whether it landed without quoting the field:
// snapshots of the field's length and line-break shape, the one-line summary
// of two of them, the check that a deleted selection is gone, and the check
// that inserted text stands where the selection was.
#include <string>
#include <string_view>

namespace runner {
class NativeLog;
}

namespace runner::text_automation {

struct FieldSnapshot {
  bool ok = false;   // the whole document could be read
  int length = -1;   // characters, -1 when not read
  std::string shape; // TextShapeSignature of the document

  bool operator==(const FieldSnapshot&) const = default;
};

FieldSnapshot SnapshotOfText(std::u32string_view document);
// Both read, same length, same shape.
bool SameField(const FieldSnapshot& a, const FieldSnapshot& b);
std::string LandingSummary(const FieldSnapshot& pre, const FieldSnapshot& post);

// A window of the field around its selection (4096 characters each side),
// offsets relative to `text`.
struct LocalSnapshot {
  bool ok = false;
  std::u32string text;
  std::u32string selected;
  int start = 0;
  int end = 0;
};

inline constexpr int kLocalDeleteMaxDrift = 4;

// The selection of `before` was deleted: `after` is read, collapsed, its
// caret moved less than 4 characters, and the deleted text does not stand at
// the caret any more (with `trim_list_marker`, neither as read nor without a
// leading list marker). Logs the check under `label`, the probe described,
// never quoted.
bool VerifyLocalDelete(const LocalSnapshot& before, const LocalSnapshot& after, bool trim_list_marker,
                       const char* label, NativeLog& log);

// The inserted text stands in `after_window` (the field's text from
// `window_start` on) at `expected_at`, or within `slack` characters of it.
// Line breaks are compared as LF; U+200B is not counted.
bool InsertionStandsAt(std::u32string_view after_window, int window_start, std::u32string_view inserted,
                       int expected_at, int slack);

}  // namespace runner::text_automation
