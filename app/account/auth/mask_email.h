#pragma once
// An e-mail address as tracking payloads carry it: the local part cut to
// its first two characters and "***", the domain kept.
#include <string>
#include <string_view>

namespace app {

// "jane@clinic.health" -> "ja***@clinic.health"; a local part of two
// characters or fewer -> "***@domain"; anything without exactly one "@"
// -> "***". Characters are code points (UTF-8 in and out).
std::string maskEmail(std::string_view email);

}  // namespace app
