#pragma once
// Field checks shared by the post-edit request schemas. For .cpp files only:
// it pulls in the JSON library.
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/postedit/document_post_edit.h"
#include "corvane/records/record_json.h"

namespace corvane::schemas {

// The problems found in one payload, each as "field: what is wrong".
class FieldErrors {
 public:
  void add(std::string_view field, std::string_view problem) {
    problems_.push_back(std::string(field) + ": " + std::string(problem));
  }
  // Throws ValidationError naming every problem, when there is any.
  void raise_if_any() const {
    if (problems_.empty()) return;
    std::string text;
    for (const std::string& problem : problems_) {
      if (!text.empty()) text += "; ";
      text += problem;
    }
    throw ValidationError(text);
  }

 private:
  std::vector<std::string> problems_;
};

// A required text of at least one character.
inline void read_required_text(const base::Json& payload, std::string_view key,
                               std::u32string& out, FieldErrors& errors) {
  const base::Json* value = record_json::member(payload, key);
  if (!value) {
    errors.add(key, "field required");
  } else if (!value->is_string()) {
    errors.add(key, "must be a text");
  } else if (value->get_ref<const std::string&>().empty()) {
    errors.add(key, "must hold at least 1 character");
  } else {
    out = base::utf8_to_u32(value->get_ref<const std::string&>());
  }
}

// An optional text: absent keeps the default, anything but a text (null
// included) is a problem.
template <class Text>
void read_text(const base::Json& payload, std::string_view key, Text& out, FieldErrors& errors) {
  const base::Json* value = record_json::member(payload, key);
  if (!value) return;
  if (!value->is_string()) {
    errors.add(key, "must be a text");
    return;
  }
  if constexpr (std::is_same_v<Text, std::u32string>) {
    out = base::utf8_to_u32(value->get_ref<const std::string&>());
  } else {
    out = value->get<std::string>();
  }
}

// An optional boolean: absent keeps the default, anything but a JSON boolean
// (null included) is a problem.
inline void read_flag(const base::Json& payload, std::string_view key, bool& out,
                      FieldErrors& errors) {
  const base::Json* value = record_json::member(payload, key);
  if (!value) return;
  if (!value->is_boolean()) {
    errors.add(key, "must be a boolean");
    return;
  }
  out = value->get<bool>();
}

}  // namespace corvane::schemas
