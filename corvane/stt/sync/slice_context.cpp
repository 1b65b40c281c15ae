#include "corvane/stt/sync/slice_context.h"

#include <algorithm>

#include "base/json.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace corvane {

namespace {

std::size_t code_points(std::string_view utf8) { return base::utf8_to_u32(utf8).size(); }

std::size_t caret_side_length(const base::Json& context, std::string_view key) {
  auto it = context.find(key);
  if (it == context.end() || !json_truth_value(*it)) return 0;
  if (it->is_string()) return code_points(it->get_ref<const std::string&>());
  return code_points(it->dump());
}

}  // namespace

bool json_truth_value(const base::Json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_float()) return value.get<double>() != 0.0;
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() != 0;
  if (value.is_number()) return value.get<std::int64_t>() != 0;
  return !value.empty();
}

std::vector<std::string> trim_conversation_context(const std::vector<std::string>& turns, std::int64_t max_chars) {
  std::vector<std::string> kept;
  for (const std::string& turn : turns) {
    if (!turn.empty()) kept.push_back(turn);
  }
  if (kept.size() > kContextMaxTurns) kept.erase(kept.begin(), kept.end() - kContextMaxTurns);
  std::vector<std::size_t> lengths;
  std::int64_t total = 0;
  for (const std::string& turn : kept) {
    lengths.push_back(code_points(turn));
    total += static_cast<std::int64_t>(lengths.back());
  }
  std::size_t drop = 0;
  while (drop < kept.size() && total > max_chars) total -= static_cast<std::int64_t>(lengths[drop++]);
  kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(drop));
  return kept;
}

std::vector<std::string> usable_phrases(const std::vector<std::string>& phrases) {
  std::vector<std::string> usable;
  for (const std::string& phrase : phrases) {
    std::u32string text = base::utf8_to_u32(phrase);
    if (std::any_of(text.begin(), text.end(), [](char32_t c) { return !base::unicode::is_whitespace(c); })) {
      usable.push_back(phrase);
    }
  }
  return usable;
}

std::pair<std::size_t, std::size_t> caret_context_lengths(const base::Json& config) {
  auto it = config.find("document_conversation_context");
  if (it == config.end() || !it->is_object()) return {0, 0};
  return {caret_side_length(*it, "text_before"), caret_side_length(*it, "text_after")};
}

}  // namespace corvane
