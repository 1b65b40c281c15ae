#pragma once
// Rule-based stand-ins for the app's language-model endpoints, answering
// {"content": <the model's JSON answer as text>} for a signed-in bearer:
//   POST /v1/tarvik/dareduziv/llm/flow_mode        "mappings": each field's
//     value is what the dictation says after its label, up to the next label
//   POST /v1/tarvik/dareduziv/llm/contextual_edit  the op by keyword: a
//     bullet, a number, "replace X with Y", else "unknown"
// A test scripts per path how the reply comes out (fenced, without content,
// not JSON, the answer's shape wrong); statuses and delays are the scripted
// faults'. Thread-safe.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "devproxy/proxy_http.h"

namespace corvane::tools {

inline constexpr std::string_view kFlowModePath = "/v1/tarvik/dareduziv/llm/flow_mode";
inline constexpr std::string_view kContextualEditPath = "/v1/tarvik/dareduziv/llm/contextual_edit";

enum class ModelReplyForm {
  plain,
  // The answer inside a ```json code fence.
  fenced,
  // {} without "content".
  no_content,
  // A "content" text that is no JSON.
  not_json,
  // "mappings" as a list; for a contextual edit, an "op" that is no text.
  wrong_shape,
};

// The fixed rules, without the wire. Labels match whole words, ASCII case
// ignored; a longer label wins over a shorter one inside it; a label the
// dictation never says gets no mapping. Values are trimmed of spaces and of
// the punctuation around them.
std::map<std::string, std::string> map_labels(std::string_view dictation, const std::vector<std::string>& labels);
// {"op": ..., "args": {...}}.
std::string classify_edit_command(std::string_view command);

class ModelEndpoints {
 public:
  // `token`: the bearer the endpoints accept.
  explicit ModelEndpoints(std::string token);

  // The reply when `path` is one of the model endpoints, else none.
  std::optional<ProxyHttpReply> answer(std::string_view method, std::string_view path, std::string_view authorization,
                                       std::string_view body);

  // How `path` replies until set again.
  void set_form(std::string_view path, ModelReplyForm form);

 private:
  ModelReplyForm form_of(std::string_view path) const;

  std::string token_;
  mutable std::mutex mutex_;
  std::map<std::string, ModelReplyForm, std::less<>> forms_;
};

}  // namespace corvane::tools
