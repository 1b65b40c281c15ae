#pragma once
// The development proxy's post-edit answers, a deterministic stand-in for
// the model behind "…/llm/post_edit_correction". The body must carry one
// user message whose content is the post-edit payload (a JSON object with a
// text "target_text"), a text "client_source" and an object "json_schema";
// otherwise 400 with the reason. The stand-in proposes one find/replace
// edit per occurrence of a misspelling-table word in the target (casing
// kept) and answers "content" (the model's reply text), "usage" and both
// latencies.
//
// A directive "[[stand-in:MODE]]" anywhere in the target picks another
// reply:
//   fenced       the reply inside a ```json fence
//   truncated    the reply with its closing "]}" cut off
//   prose        a sentence with no JSON in it
//   single-edit  the first edit as top-level find_text/replacement_text
//   aliases      the edits under the keys "find" and "replace"
//   wrong-types  an edit whose find_text is a number
//   slow=MS      the usual reply, MS milliseconds late
//   status=N     status N with a JSON detail
//   drop         the connection closed without a reply
//   unsafe       edits the output guard must sift, picked from the target:
//                the first table correction (kept), then the payload's
//                first protected span made "redacted", the first word
//                after a sentence end lower-cased with a comma, "he "
//                before a word, a word doubled, "0" after a digit run and
//                " mg" after another; each quotes a stretch that occurs
//                once and touches no other, and one without such a stretch
//                is left out
//   random=SEED  a reply drawn from SEED (the same seed, the same reply):
//                random stretches of the target made into random pieces,
//                sometimes a malformed edit or reply
// An unknown directive gets 400.
#include <string_view>

#include "base/json.h"
#include "devproxy/proxy_http.h"

namespace corvane::tools {

inline constexpr std::string_view kPostEditRoute = "/llm/post_edit_correction";

// The reply to one post-edit request body (already a JSON object).
ProxyHttpReply post_edit_http_reply(const base::Json& body, const MisspellingTable& misspellings);

}  // namespace corvane::tools
