#pragma once
// Guards on a pre-inject reply before it is typed. A line break inside a
// commit is always voiced, so no reply may add or remove one: a reply with
// the sent line count passes, one whose words still tally is realigned
// onto the sent lines, any other is refused. On a casing-only hop the sent
// end marks come back as sent, unless a spoken mark or quote decides the
// tail. Pure; any thread; nothing throws on text input.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// [line, break, line, ..., line]: split at each run of CR/LF with the
// spaces and tabs around it, keeping the runs. Always an odd count.
std::vector<std::u32string> split_lines_keeping_breaks(std::u32string_view text);
// The trailing run of ".,;:!?" once trailing whitespace is gone.
std::u32string end_mark_run(std::u32string_view text);

// The reply on the sent text's lines, or absent when its words do not
// tally with the sent lines.
std::optional<std::u32string> keep_sent_line_breaks(std::u32string_view sent, std::u32string_view reply);
// The reply with the sent end marks restored (per line when both have the
// same lines); `spoken_positions` index the reply.
std::u32string keep_sent_end_marks(std::u32string_view sent, std::u32string_view reply,
                                   const std::set<std::int64_t>& spoken_positions = {});
std::u32string keep_sent_end_marks_on_one_line(std::u32string_view sent, std::u32string_view reply,
                                               const std::set<std::int64_t>& spoken_positions = {});

}  // namespace corvane
