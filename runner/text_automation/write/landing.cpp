/*
 * Judges from text read before and after a write whether it took effect. Snapshots reduce a
 * document to length and shape for a log summary; a local delete is checked by the caret and the
 * text now following it; an insertion is searched for near the place where it was expected. The
 * functions work on reads handed to them and never query the field.
 */
#include "runner/text_automation/write/landing.h"

#include <algorithm>
#include <cstdlib>

#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/selection/selection_text.h"
#include "runner/text_automation/text_log.h"
#include "runner/text_automation/write/line_breaks.h"

namespace runner::text_automation {

FieldSnapshot SnapshotOfText(std::u32string_view document) {
  return {true, static_cast<int>(document.size()), TextShapeSignature(document)};
}

// Compares length and shape, not the words, so an edit that keeps both counts as the same field. A
// failed read equals nothing, not even another failed read.
bool SameField(const FieldSnapshot& a, const FieldSnapshot& b) {
  return a.ok && b.ok && a.length == b.length && a.shape == b.shape;
}

std::string LandingSummary(const FieldSnapshot& pre, const FieldSnapshot& post) {
  std::string out;
  if (SameField(pre, post)) {
    out = "field UNCHANGED (paste appears to have missed): len=";
    out += std::to_string(pre.length);
    out += " sig[";
    out += pre.shape;
    out += "]";
  } else if (pre.ok && post.ok) {
    out = "field changed: len ";
    out += std::to_string(pre.length);
    out += "->";
    out += std::to_string(post.length);
    out += " sig[";
    out += pre.shape;
    out += "] -> [";
    out += post.shape;
    out += "]";
  } else {
    out = "verification unavailable (pre.ok=";
    out += pre.ok ? "1" : "0";
    out += " post.ok=";
    out += post.ok ? "1" : "0";
    out += ")";
  }
  return out;
}

bool VerifyLocalDelete(const LocalSnapshot& before, const LocalSnapshot& after, bool trim_list_marker,
                       const char* label, NativeLog& log) {
  // After a delete the selection must have collapsed to a caret; a range still selected fails at
  // once.
  if (!before.ok || !after.ok || after.start != after.end) return false;
  const int drift = std::abs(after.start - before.start);
  if (drift >= kLocalDeleteMaxDrift) {
    log.NativeLogPrintf("[UIAutomation] %s local delete verify failed: cursorDrift=%d", label, drift);
    return false;
  }
  // With nothing selected before there is no text to look for, so the caret check alone decides.
  if (before.selected.empty()) return true;
  // Clamped because substr throws past the end. At the end the probe is empty, which differs from
  // the selection and so counts as gone.
  const auto at = static_cast<std::size_t>(std::clamp(after.start, 0, static_cast<int>(after.text.size())));
  // Example: "XYZ" selected at 3 in "abcXYZdef". After the delete the probe at 3 is "def", so it
  // is gone; had nothing happened, it would be "XYZ" again.
  const std::u32string probe = after.text.substr(at, before.selected.size());
  const std::u32string candidate = trim_list_marker ? StripListMarker(probe) : probe;
  const bool selected_gone = probe != before.selected && candidate != before.selected;
  log.NativeLogPrintf("[UIAutomation] %s local delete verify: probe=%s selectedGone=%d cursorDrift=%d", label,
                      DescribeTextForLog(base::u32_to_utf8(probe)).c_str(), selected_gone, drift);
  return selected_gone;
}

namespace {

// Both sides of the comparison go through this, so that differing line break forms or zero-width
// spaces added by an editor do not hide a match.
std::u32string comparable(std::u32string_view text) {
  std::u32string out = ToLfOnly(text);
  std::erase(out, U'\u200B');
  return out;
}

}  // namespace

bool InsertionStandsAt(std::u32string_view after_window, int window_start, std::u32string_view inserted,
                       int expected_at, int slack) {
  const std::u32string needle = comparable(inserted);
  // Also true when the insertion held nothing but zero-width spaces.
  if (needle.empty()) return true;
  // Offsets before `expected_at` are in the field's own units: convert the
  // window's head the same way so that a CR LF the field kept counts once.
  const int local = expected_at - window_start;
  if (local < 0 || static_cast<std::size_t>(local) > after_window.size()) return false;
  // Example: window "ab\r\ncd" from 0 with expected_at 4 gives the head "ab\n", so the search
  // starts at 3, where 'c' stands in the converted window.
  const std::u32string head = comparable(after_window.substr(0, static_cast<std::size_t>(local)));
  const std::u32string window = comparable(after_window);
  const auto at = static_cast<long>(head.size());
  // Searches outward from the expected place: with at = 3 and slack 2 it tries 3, then 2 and 4,
  // then 1 and 5.
  for (long delta = 0; delta <= slack; ++delta) {
    for (long candidate : {at - delta, at + delta}) {
      // Signed arithmetic lets a candidate fall below zero and be skipped here; one where the
      // whole needle would not fit is skipped too.
      if (candidate < 0 || static_cast<std::size_t>(candidate) + needle.size() > window.size()) continue;
      if (window.compare(static_cast<std::size_t>(candidate), needle.size(), needle) == 0) return true;
    }
  }
  return false;
}

}  // namespace runner::text_automation
