#pragma once
// Field checks shared by the post-edit schemas: the requests, the model's
// answers and the replies. For .cpp files only: it pulls in the JSON
// library.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/postedit/document_post_edit.h"
#include "corvane/postedit/macro_post_edit.h"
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

// A model answer's integer: an integer, a real without a fractional part or
// a text holding a decimal integer that fits in 64 bits; anything else is a
// problem. Absent keeps the default.
void read_strict_integer(const base::Json& object, std::string_view key, std::int64_t& out, FieldErrors& errors);

// A flag of an answer or a reply: a boolean, the numbers 0 and 1, or the
// texts "true" and "false"; anything else is a problem. Absent keeps the
// default.
void read_answer_flag(const base::Json& object, std::string_view key, bool& out, FieldErrors& errors);

// What an edit of a model's answer carries in both answer forms, read from
// its canonical keys.
void read_edit_fields(const base::Json& edit, MacroPostEditLLMSpan& span, FieldErrors& errors);
// What the top level of an answer carries in both forms: `changed` and the
// single-edit fields (not `edits`).
void read_answer_fields(const base::Json& answer, MacroPostEditModelOutput& output, FieldErrors& errors);

// Each element of the list under "edits" read by `read` (element, errors);
// a value that is not a list, or an element that is not an object, is a
// problem, reported under its place ("edits.2").
template <class Span, class Read>
void read_edit_list(const base::Json& object, std::vector<Span>& out, FieldErrors& errors, Read read) {
  const base::Json* edits = record_json::member(object, "edits");
  if (!edits) return;
  if (!edits->is_array()) {
    errors.add("edits", "must be a list");
    return;
  }
  for (std::size_t i = 0; i < edits->size(); ++i) {
    const base::Json& edit = (*edits)[i];
    const std::string where = "edits." + std::to_string(i);
    if (!edit.is_object()) {
      errors.add(where, "must be an object");
      continue;
    }
    FieldErrors own;
    out.push_back(read(edit, own));
    try {
      own.raise_if_any();
    } catch (const ValidationError& error) {
      errors.add(where, error.what());
    }
  }
}

// The single-edit migration of both answer forms: with `changed` and no
// edits, a non-empty `find_text` gives one text edit, else a non-zero range
// or a replacement one positional edit; `make_edit(find_text, start, end)`
// makes it.
template <class Output, class MakeEdit>
void migrate_single_span(Output& output, MakeEdit make_edit) {
  if (!output.edits.empty() || !output.changed) return;
  if (!output.find_text.empty()) {
    output.edits.push_back(make_edit(output.find_text, 0, 0));
  } else if (output.start != 0 || output.end != 0 || !output.replacement_text.empty()) {
    output.edits.push_back(make_edit(std::u32string(), output.start, output.end));
  }
}

}  // namespace corvane::schemas
