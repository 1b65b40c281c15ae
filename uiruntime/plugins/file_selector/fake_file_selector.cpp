/*
 * Each call records its options before the script step, so a call that fails there still shows in
 * requests() and uses up no answer.
 */
#include "uiruntime/plugins/file_selector/fake_file_selector.h"

#include <utility>

namespace uiruntime {

QCoro::Task<std::optional<SelectedFile>> FakeFileSelector::open_file(OpenFileOptions options) {
  requests_.push_back(std::move(options));
  script_.enter("open_file");
  if (answers_.empty()) co_return std::nullopt;
  std::optional<SelectedFile> answer = std::move(answers_.front());
  answers_.pop_front();
  co_return answer;
}

}  // namespace uiruntime
