#pragma once
// Personal data taken out of free text before it leaves the machine (crash
// reports, cloud log entries): e-mail addresses, social-security numbers
// and runs of seven or more digits. Stateless; any thread.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/json_fwd.h"

namespace base {

// A text longer than this is cut (at a character boundary) before the
// patterns run, so no pattern meets an unbounded subject.
inline constexpr std::size_t MAX_SCRUBBED_TEXT_BYTES = 8 * 1024;

// The three patterns replaced, in the order e-mail ("<email>"), SSN
// ("<ssn>"), digit run ("<num>"); a word character is a letter or decimal
// digit of any script, or "_". Throws base::RegexError when a pattern hits
// the matcher's limits; the caller then drops what it was scrubbing.
std::string scrub_pii(std::string_view text);
// A scrubbed copy: texts through scrub_pii, maps (keys untouched) and lists
// throughout, anything else unchanged.
Json scrub_pii_strings(const Json& value);

}  // namespace base
