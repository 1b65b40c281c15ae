#include "corvane/session/engine_records.h"

#include <exception>

#include "base/failure.h"
#include "base/log.h"
#include "base/task_group.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/config/engine_log.h"

namespace corvane {

namespace {
using engine_log::logger;
}  // namespace

bool is_device_lost_status(std::string_view status) {
  const std::u32string text = base::unicode::to_lower(base::unicode::strip(base::utf8_to_u32(status)));
  const std::string folded = base::u32_to_utf8(text);
  for (std::string_view pattern : DEVICE_LOST_PATTERNS) {
    if (folded.find(pattern) != std::string::npos) return true;
  }
  return false;
}

StatTrackedPostEditor::StatTrackedPostEditor(std::unique_ptr<PostEditPort> inner, OnComplete on_complete)
    : inner_(std::move(inner)), on_complete_(std::move(on_complete)) {}

boost::asio::awaitable<PostEditResult> StatTrackedPostEditor::post_edit(PostEditArguments arguments) {
  PostEditResult result = co_await inner_->post_edit(std::move(arguments));
  if (on_complete_) {
    try {
      on_complete_(result);
    } catch (...) {
      if (base::is_cancellation(std::current_exception())) throw;
      logger().error("on_post_edit_complete callback failed\n{}", base::describe_failure(std::current_exception()));
    }
  }
  co_return result;
}

}  // namespace corvane
