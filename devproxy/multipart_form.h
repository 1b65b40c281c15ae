#pragma once
// Reads a multipart/form-data body into its parts, as the development
// proxy's slice route receives it. Strict where a real server would be: a
// body that does not follow the boundary it names is refused, never guessed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tools {

struct FormPart {
  std::string name;
  std::string filename;      // empty when the part names none
  std::string content_type;  // empty when the part names none
  std::string data;
};

// The parts in order, or none with `reason` set: no boundary in the
// content type, a missing delimiter or closing delimiter, a part without
// a name.
std::optional<std::vector<FormPart>> parse_multipart_form(std::string_view content_type, std::string_view body,
                                                          std::string& reason);

// The first part of that name, or null.
const FormPart* find_form_part(const std::vector<FormPart>& parts, std::string_view name);

}  // namespace corvane::tools
