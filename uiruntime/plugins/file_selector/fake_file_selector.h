#pragma once
// A file selector for tests: it answers each open_file with the next
// scripted answer (a file, a cancel, or a failure) at once, and records the
// options it was called with.
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "uiruntime/plugins/file_selector/file_selector.h"
#include "uiruntime/plugins/scripted_failures.h"

namespace uiruntime {

class FakeFileSelector final : public FileSelector {
 public:
  QCoro::Task<std::optional<SelectedFile>> open_file(OpenFileOptions options) override;

  // Answers in order; with none left the user cancels.
  void choose(SelectedFile file) { answers_.emplace_back(std::move(file)); }
  void cancel() { answers_.emplace_back(std::nullopt); }

  const std::vector<OpenFileOptions>& requests() const { return requests_; }
  ScriptedFailures& script() { return script_; }

 private:
  ScriptedFailures script_;
  std::deque<std::optional<SelectedFile>> answers_;
  std::vector<OpenFileOptions> requests_;
};

}  // namespace uiruntime
