#pragma once
// The one JSON writer: escaping and layout for every JSON text the program
// writes. Values are written as events (open, key, scalar, close), so a
// caller with its own records writes them without building a value tree
// first; a whole base::Json goes through the same events.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json_fwd.h"

namespace base {

// canonical_spaced and canonical_compact are the layouts of canonical_json
// (base/json.h); as_given is that of as_given_json (base/json_as_given.h).
// wire is the compact text a service reads: members in the order given,
// every character from U+0020 up as itself, no spaces, and a non-finite
// real, which JSON has no form for, as null.
enum class JsonLayout { canonical_spaced, canonical_compact, as_given, wire };

// Appends to `out`. The caller keeps the events well formed (a key before
// each member value, every open closed); the writer adds the separators.
// Keys written by the caller stay in the order given; the members of a
// base::Json object are sorted in the canonical layouts.
class JsonWriter {
 public:
  JsonWriter(std::string& out, JsonLayout layout);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view utf8);

  void string(std::string_view utf8);
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  void real(double value);
  void boolean(bool value);
  void null();
  void value(const Json& value);

 private:
  void before_value();

  std::string& out_;
  std::string_view item_separator_;
  std::string_view key_separator_;
  bool sort_keys_;
  bool ascii_only_;
  bool nonfinite_as_null_;
  bool after_item_ = false;
};

}  // namespace base
