#pragma once
// What the guard's stages share inside one validation: the call's settings
// as the entry read them, and the edit under review.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/postedit/document_post_edit.h"

namespace corvane::guard {

struct GuardCall {
  std::u32string_view target_text = {};
  std::u32string_view context_before = {};
  std::u32string_view context_after = {};
  // As the log lines print it: "<none>" for an empty id.
  std::string dispatch_id = {};
  std::string normalized_profile = {};
  bool preserve_numbers = true;
  bool preserve_protected_spans = true;
  bool preserve_structure = false;
  std::string numeric_guard_mode = {};
  bool fresh_right_edge = false;
  bool timing_sensitive = false;
  std::vector<schemas::ProtectedSpan> protected_spans = {};
  // Clamped into the target.
  std::vector<schemas::SpanMetadata> span_metadata = {};
  std::vector<schemas::CommandSpan> command_spans = {};
};

// One model edit once its span is final: 0 <= start <= end <= the target's
// length, `old_segment` the target's text there.
struct EditUnderReview {
  // The edit's position in the model's list, from 0.
  std::int64_t idx = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::u32string old_segment = {};
  std::u32string replacement_text = {};
};

}  // namespace corvane::guard
