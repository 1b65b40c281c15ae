/*
 * Splits a form body at its boundary and hands back copies of the parts. The content type yields
 * the boundary, the boundary yields the delimiter, and a loop then walks from one delimiter to the
 * next, reading headers and data in between. The first rule broken ends the parse with a reason,
 * and the parts read so far are dropped.
 */
#include "devproxy/multipart_form.h"

#include <algorithm>
#include <cctype>

namespace corvane::tools {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The value of `key` among the "; key=value" parameters of a header value,
// quotes removed; none when absent.
std::optional<std::string> header_parameter(std::string_view value, std::string_view key) {
  std::size_t at = value.find(';');
  while (at != std::string_view::npos) {
    std::string_view rest = value.substr(at + 1);
    const std::size_t next = rest.find(';');
    std::string_view item = trimmed(rest.substr(0, next));
    const std::size_t equals = item.find('=');
    // The header's side alone is lowered, so `key` must be passed in lower case.
    if (equals != std::string_view::npos && lower(trimmed(item.substr(0, equals))) == key) {
      std::string_view found = trimmed(item.substr(equals + 1));
      // The length test keeps a lone quote from counting as both the opening and the closing one.
      if (found.size() >= 2 && found.front() == '"' && found.back() == '"') found = found.substr(1, found.size() - 2);
      return std::string(found);
    }
    // `next` counts from the start of `rest`, which is one past `at`.
    at = next == std::string_view::npos ? next : at + 1 + next;
  }
  return std::nullopt;
}

bool read_part_headers(std::string_view headers, FormPart& part) {
  std::size_t start = 0;
  while (start < headers.size()) {
    std::size_t end = headers.find("\r\n", start);
    // The caller cuts the block before its blank line, so the last header has no line end of its
    // own.
    if (end == std::string_view::npos) end = headers.size();
    const std::string_view line = headers.substr(start, end - start);
    start = end + 2;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string name = lower(trimmed(line.substr(0, colon)));
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (name == "content-disposition") {
      if (lower(value.substr(0, value.find(';'))) != "form-data") return false;
      part.name = header_parameter(value, "name").value_or("");
      part.filename = header_parameter(value, "filename").value_or("");
    } else if (name == "content-type") {
      part.content_type = std::string(value);
    }
  }
  // Covers a missing content-disposition as well as an empty or absent name.
  return !part.name.empty();
}

}  // namespace

std::optional<std::vector<FormPart>> parse_multipart_form(std::string_view content_type, std::string_view body,
                                                          std::string& reason) {
  if (lower(trimmed(content_type.substr(0, content_type.find(';')))) != "multipart/form-data") {
    reason = "the body is not multipart/form-data";
    return std::nullopt;
  }
  const std::optional<std::string> boundary = header_parameter(content_type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 200) {
    reason = "the content type names no boundary";
    return std::nullopt;
  }
  const std::string delimiter = "--" + *boundary;
  // Text ahead of the first delimiter is refused, not skipped.
  if (!body.starts_with(delimiter)) {
    reason = "the body does not start with its boundary";
    return std::nullopt;
  }
  std::vector<FormPart> parts;
  std::size_t at = delimiter.size();
  // On each turn `at` stands just behind a delimiter: "--" there ends the form, and a line end
  // opens another part. Bytes after the closing "--" are not looked at.
  for (;;) {
    if (body.substr(at, 2) == "--") return parts;
    if (body.substr(at, 2) != "\r\n") {
      reason = "a boundary is not followed by a line end";
      return std::nullopt;
    }
    at += 2;
    const std::size_t headers_end = body.find("\r\n\r\n", at);
    if (headers_end == std::string_view::npos) {
      reason = "a part's headers do not end";
      return std::nullopt;
    }
    FormPart part;
    if (!read_part_headers(body.substr(at, headers_end - at), part)) {
      reason = "a part has no form-data name";
      return std::nullopt;
    }
    const std::size_t data_start = headers_end + 4;
    // The line end before a delimiter belongs to the delimiter. Data "hi\r\n" is thus sent as
    // "hi\r\n\r\n--B" and keeps its own line end.
    const std::size_t data_end = body.find("\r\n" + delimiter, data_start);
    if (data_end == std::string_view::npos) {
      reason = "the body has no closing boundary";
      return std::nullopt;
    }
    part.data = std::string(body.substr(data_start, data_end - data_start));
    parts.push_back(std::move(part));
    at = data_end + 2 + delimiter.size();
  }
}

// The pointer leads into `parts`, so it must not be used once that vector is changed or destroyed.
const FormPart* find_form_part(const std::vector<FormPart>& parts, std::string_view name) {
  const auto found = std::find_if(parts.begin(), parts.end(), [&](const FormPart& part) { return part.name == name; });
  return found == parts.end() ? nullptr : &*found;
}

}  // namespace corvane::tools
