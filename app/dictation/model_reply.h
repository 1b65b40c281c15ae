#pragma once
// The replies of the proxy's language-model endpoints: a JSON object whose
// "content" text holds the model's own JSON answer, perhaps inside a
// Markdown code fence.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"

namespace app {

// Larger reply bodies are refused unread.
inline constexpr std::size_t kMaxModelReplyBytes = 1024 * 1024;

struct ModelReplyTexts {
  // The failure for a missing body, and for a body without a "content"
  // text.
  std::string emptyResponse;
  std::string noContent;
};

// The text without a surrounding code fence: trimmed; when it starts with
// three backticks its first line goes, and its last line too when that is
// the closing fence.
std::string stripCodeFence(std::string_view text);

// The model's answer as a JSON object in `answer`; on failure the failure
// text ("Failed to parse model response as JSON: <error>. First 200 chars:
// <shape>" for an answer that is not a JSON object) and `answer` untouched.
// `answerText`, when given, receives the answer's text without its fence.
std::optional<std::string> readModelReply(std::optional<std::string_view> body, const ModelReplyTexts& texts,
                                          base::Json& answer, std::string* answerText = nullptr);

// "Failed to parse model response as JSON: <problem>. First 200 chars:
// <the shape of the answer's first 200 characters>" ("‹200 chars›"): the
// failure is logged, and the answer holds the dictation's words.
std::string modelParseFailure(std::string_view problem, std::string_view answerText);

}  // namespace app
