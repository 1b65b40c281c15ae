#pragma once
// One guard call with the lines it logged, for the guard's tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/log.h"
#include "corvane/postedit/guard/validate.h"
#include "corvane/tests/support/debug_lines.h"

namespace corvane::guard::test {

struct GuardRun {
  std::vector<PostEditResultSpan> spans;
  std::vector<std::string> lines;
};

inline GuardRun run_guard(const PostEditGuardInput& input) {
  const corvane::test::DebugLines debug;
  base::log::Capture capture;
  GuardRun run;
  run.spans = validate_post_edit_output(input);
  run.lines = capture.messages("corvane.post_edit_common");
  return run;
}

inline schemas::DocumentPostEditLLMSpan find_edit(std::u32string find, std::u32string replacement) {
  schemas::DocumentPostEditLLMSpan edit;
  edit.find_text = std::move(find);
  edit.replacement_text = std::move(replacement);
  return edit;
}

inline schemas::DocumentPostEditLLMSpan offset_edit(std::int64_t start, std::int64_t end, std::u32string replacement) {
  schemas::DocumentPostEditLLMSpan edit;
  edit.replacement_text = std::move(replacement);
  edit.start = start;
  edit.end = end;
  return edit;
}

// A call over `target` with one edit and dispatch id "d".
inline PostEditGuardInput one_edit(std::u32string target, schemas::DocumentPostEditLLMSpan edit) {
  PostEditGuardInput input{.target_text = std::move(target), .dispatch_id = "d"};
  input.output.changed = true;
  input.output.edits.push_back(std::move(edit));
  return input;
}

// One row of a table over the entry: its input, and the spans and lines it
// must give.
struct GuardCase {
  const char* name;
  PostEditGuardInput input;
  std::vector<PostEditResultSpan> spans;
  std::vector<std::string> lines;
};

inline void expect_guard_cases(const std::vector<GuardCase>& cases) {
  for (const GuardCase& c : cases) {
    const GuardRun run = run_guard(c.input);
    EXPECT_EQ(run.spans, c.spans) << c.name;
    EXPECT_EQ(run.lines, c.lines) << c.name;
  }
}

inline schemas::StructureHints preserving_structure() { return {{"preserve_structure", true}}; }

}  // namespace corvane::guard::test
