#pragma once
// A second layout of the JSON writer in base/json.cpp, kept out of
// base/json.h so that its many includers do not depend on it.
#include <string>

#include "base/json_fwd.h"

namespace base {

// The spaced layout of canonical_json with members in the order they stand
// and every character from U+0020 up written as itself: only the quote, the
// backslash and the control characters are escaped (\n, \r, \t, \b, \f,
// otherwise lowercase \uXXXX). For text a language model reads, where the
// order and the letters carry meaning.
std::string as_given_json(const Json& value);

}  // namespace base
