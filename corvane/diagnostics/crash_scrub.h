#pragma once
// The filter every crash report passes before it leaves the machine, in two
// layers. Withholding: text from an engine module that is not on the
// reportable list (the text-handling modules: buffers, formatting,
// commands, corrections, commits, turns, post-edit, the uploader) is
// removed outright; such a module's log event keeps only its template, its
// failures keep their type but not their message, its breadcrumbs are
// dropped. Pattern scrubbing: every remaining free text has e-mail
// addresses, social-security numbers and runs of seven or more digits
// replaced (base::scrub_crash_event, the app's scrub too). Identifiers
// (event id, tags, release, frames) are never touched. Stateless; any
// thread.
#include <string>
#include <string_view>

#include "base/json_fwd.h"

namespace corvane {

inline constexpr std::string_view REDACTED_FAILURE_TEXT = "<redacted>";

// True when `module` (a logger name or a frame's module) names an engine
// module outside the reportable list: "corvane.<first part>..." with a
// first part not on the list. Names outside the package, and the package's
// own name, are not judged.
bool carries_sensitive_text(std::string_view module);
// A frame's dotted module: its "module", else the part of its "abs_path"
// (or "filename") from the "corvane" folder on, extension dropped and
// separators turned into dots; "" when neither names the package.
std::string frame_module(const base::Json& frame);
// True when any frame of any exception entry ran in a sensitive module.
bool raised_through_sensitive_code(const base::Json& event);

// Both layers on an event in place; the event is never dropped here.
base::Json& scrub_event(base::Json& event);
// Both layers on a breadcrumb in place; false when it is to be dropped.
bool filter_breadcrumb(base::Json& crumb);

}  // namespace corvane
