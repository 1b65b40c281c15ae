#pragma once
// Reads the engine's text frames into JSON values, as base::parse_outside_json
// does, at a fraction of its cost: objects, lists, UTF-8 texts with their
// escapes, integers and reals are read in one pass straight into the value,
// each object and list sized once from buffers the reader keeps between
// frames, and the time grows with the frame's length alone (a repeated key
// is found by hash among many members, and keeps its first place and its
// last value, as in the full reader). Anything else (a number out of range,
// nesting deeper than the limit, text that is not JSON) goes whole to
// parse_outside_json, which decides what is JSON and says why not; the
// result is the value, types included, that it would have given.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"

namespace app {

class LinkFrameReader {
 public:
  // A discarded value, with `error` filled, when `text` is not JSON or is
  // nested too deep.
  base::Json read(std::string_view text, base::JsonParseError& error);

 private:
  class Pass;

  // Scratch for the members and elements being read, one per open level.
  std::vector<std::vector<std::pair<std::string, base::Json>>> members_;
  std::vector<std::vector<base::Json>> elements_;
};

}  // namespace app
