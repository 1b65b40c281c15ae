#include "corvane/link/deep_frame_refusal.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "base/json.h"

namespace corvane {
namespace {

// Keeps the scalar members of the top-level object. The parser drives it
// without recursing, so a value nested any depth costs only its length.
class TopLevelScalars {
 public:
  using number_integer_t = base::Json::number_integer_t;
  using number_unsigned_t = base::Json::number_unsigned_t;
  using number_float_t = base::Json::number_float_t;
  using string_t = base::Json::string_t;
  using binary_t = base::Json::binary_t;

  bool null() { return keep(nullptr); }
  bool boolean(bool value) { return keep(value); }
  bool number_integer(number_integer_t value) { return keep(value); }
  bool number_unsigned(number_unsigned_t value) { return keep(value); }
  bool number_float(number_float_t value, const string_t&) { return keep(value); }
  bool string(string_t& value) { return keep(value); }
  bool binary(binary_t&) { return true; }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& name) {
    if (depth_ == 1) key_ = name;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const base::Json::exception&) { return false; }

  // The members, when the text was one object.
  const base::Json& members() const { return members_; }
  bool top_is_object() const { return top_is_object_; }
  std::size_t deepest() const { return deepest_; }

 private:
  bool keep(base::Json value) {
    if (depth_ == 1 && top_is_object_) members_[key_] = std::move(value);
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0) top_is_object_ = object;
    ++depth_;
    deepest_ = std::max(deepest_, depth_);
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  std::size_t deepest_ = 0;
  bool top_is_object_ = false;
  std::string key_;
  base::Json members_ = base::Json::object();
};

}  // namespace

std::optional<base::Json> refusal_for_deep_frame(std::string_view text) {
  // The parser would take a NUL byte for the end of the text, and the link
  // refuses such text as malformed: no request to answer.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  TopLevelScalars reader;
  if (!base::Json::sax_parse(text, &reader) || !reader.top_is_object()) return std::nullopt;
  if (reader.deepest() <= base::OUTSIDE_JSON_MAX_DEPTH) return std::nullopt;
  const base::Json& members = reader.members();
  const auto type = members.find("type");
  const auto request_id = members.find("request_id");
  if (type == members.end() || !type->is_string() || request_id == members.end()) return std::nullopt;
  const std::string& command = type->get_ref<const std::string&>();
  if (command == "inject.ack" || command == "inject.turn_reconcile.ack") return std::nullopt;
  base::Json response = base::Json::object();
  response["type"] = command + ".response";
  response["request_id"] = *request_id;
  response["success"] = false;
  response["error"] = "message nested deeper than " + std::to_string(base::OUTSIDE_JSON_MAX_DEPTH) + " levels";
  return response;
}

}  // namespace corvane
