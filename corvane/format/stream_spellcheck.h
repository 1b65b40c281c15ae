#pragma once
// Reading the proxy's spellcheck verdicts: the block that an end-of-turn
// final carries, and the answer to a spellcheck request over the recognition
// socket. A verdict is applied instead of a spellcheck of the engine's own;
// a proxy that could not check the text leaves it unchecked, and the engine
// does not ask again over HTTPS.
//
// This is the parser of the proxy's wire block, which judges what it gets;
// the record's own JSON reader (records/stream_spellcheck.h) only restores a
// verdict the engine wrote. Pure functions, callable from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/records/correction_detail.h"
#include "corvane/records/stream_spellcheck.h"

namespace corvane {

// Configuration-frame entry that opts in and carries the protected terms.
inline constexpr std::string_view SPELLCHECK_CONFIG_KEY = "commit_spellcheck";
// The verdict block on an end-of-turn final frame.
inline constexpr std::string_view SPELLCHECK_FRAME_KEY = "spellcheck";
inline constexpr std::string_view SPELLCHECK_STATUS_OK = "ok";
// Listed in session_created.accepts when the proxy answers socket requests.
inline constexpr std::string_view STT_ACCEPT_SPELLCHECK = "spellcheck";
inline constexpr std::string_view SPELLCHECK_REQUEST_TYPE = "spellcheck_request";
inline constexpr std::string_view SPELLCHECK_RESULT_TYPE = "spellcheck_result";
// Status of an answer the engine could not read.
inline constexpr std::string_view SPELLCHECK_STATUS_MALFORMED = "malformed";

// The verdict in a block of "status" and "corrections" or "reason"; absent
// when `block` is no object or has no status. An "ok" block without a
// corrections list is "malformed"; unusable corrections are dropped.
std::optional<ProxySpellcheck> spellcheck_block(const base::Json& block);

// The proxy's verdict on a final frame (its "spellcheck" member), absent when
// the proxy did not check it.
std::optional<ProxySpellcheck> final_spellcheck(const base::Json& event);

// The verdict of a "spellcheck_result" (its "result" member, null when
// missing), stamped with the wait; "malformed" when it has none.
ProxySpellcheck requested_spellcheck(const base::Json& result, double request_ms);

// The verdict's corrections that leave every protected word alone (single
// words, matched by their cores), as copies in the verdict's order.
std::vector<CorrectionDetail> corrections_sparing(const ProxySpellcheck& verdict,
                                                  const std::vector<std::string>& protected_terms);

// The matching key of a word: its letters and numbers, case-folded.
std::u32string word_core(std::u32string_view word);

}  // namespace corvane
