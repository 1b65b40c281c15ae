/*
 * Reads a model reply in two passes: the body is parsed for its "content" text, then that text,
 * without its fence, is parsed as the answer. Each failed check returns its failure text at once,
 * and no value means success. The outputs are written after the last check, so a caller's `answer`
 * survives a failure.
 */
#include "app/dictation/model_reply.h"

#include <vector>

#include "app/store/records/text.h"
#include "base/json.h"
#include "base/text_forms.h"
#include "base/unicode.h"

namespace app {
namespace {

std::string trimmedUtf8(std::string_view text) { return toUtf8(base::unicode::strip(toText(text))); }

// Cutting in Text instead of UTF-8 bytes keeps multi-byte characters whole; 200 characters can
// take up to 800 bytes.
std::string firstCharacters(std::string_view text, std::size_t count) {
  const Text all = toText(text);
  return all.size() > count ? toUtf8(TextView(all).substr(0, count)) : std::string(text);
}

}  // namespace

std::string modelParseFailure(std::string_view problem, std::string_view answerText) {
  // The answer is about the dictation (its fields' values, the words to
  // edit): the failure, which is logged, gives its shape.
  return "Failed to parse model response as JSON: " + std::string(problem) +
         ". First 200 chars: " + base::text_shape(firstCharacters(answerText, 200));
}

std::string stripCodeFence(std::string_view text) {
  const std::string trimmed = trimmedUtf8(text);
  if (trimmed.rfind("```", 0) != 0) return trimmed;
  // The lines are views into `trimmed`, which has to outlive them. "```json\n{}\n```" splits into
  // three lines, of which "{}" remains; a lone "```" gives an empty string.
  std::vector<std::string_view> lines;
  std::string_view rest = trimmed;
  for (std::size_t at = rest.find('\n'); at != std::string_view::npos; at = rest.find('\n')) {
    lines.push_back(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  lines.push_back(rest);
  lines.erase(lines.begin());
  if (!lines.empty() && trimmedUtf8(lines.back()) == "```") lines.pop_back();
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  return joined;
}

std::optional<std::string> readModelReply(std::optional<std::string_view> body, const ModelReplyTexts& texts,
                                          base::Json& answer, std::string* answerText) {
  if (!body || body->empty()) return texts.emptyResponse;
  // A body of exactly 1,048,576 bytes is still parsed.
  if (body->size() > kMaxModelReplyBytes) return "Response body over 1 MiB refused";
  base::JsonParseError bodyError;
  const base::Json reply = base::parse_outside_json(*body, bodyError);
  const auto content = reply.is_object() ? reply.find("content") : reply.end();
  // A body that is not valid JSON ends here too, with the same text as one without "content". The
  // object test comes first because the later tests need a valid iterator.
  if (!reply.is_object() || content == reply.end() || !content->is_string() ||
      content->get_ref<const std::string&>().empty()) {
    return texts.noContent;
  }
  const std::string stripped = stripCodeFence(content->get_ref<const std::string&>());
  base::JsonParseError error;
  base::Json parsed = base::parse_outside_json(stripped, error);
  std::string problem;
  if (parsed.is_discarded()) {
    // The parser's own message quotes what it last read.
    problem = "not valid JSON (stopped at byte " + std::to_string(error.byte) + ")";
  } else if (!parsed.is_object()) {
    problem = "the answer is not a JSON object";
  }
  if (!problem.empty()) return modelParseFailure(problem, stripped);
  answer = std::move(parsed);
  if (answerText) *answerText = stripped;
  return std::nullopt;
}

}  // namespace app
