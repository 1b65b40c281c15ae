#pragma once
// Personal data taken out of a crash-report event (the Sentry event form)
// before it leaves the machine: the free texts of the event — its message
// ("message", "logentry"), "extra", each exception entry's "value", and
// each breadcrumb's "message" and "data" — through base::scrub_pii.
// Identifiers (event id, tags, user, release, frames) are never touched.
// Stateless; any thread. Throws base::RegexError as scrub_pii does: the
// caller then drops the event.
#include <vector>

#include "base/json_fwd.h"

namespace base {

// The event's exception entries that are maps, in chain order; pointers
// into the event, so a change reaches it.
std::vector<Json*> crash_exception_entries(Json& event);

// The event's free texts scrubbed in place, its breadcrumbs included.
Json& scrub_crash_event(Json& event);
// One breadcrumb's "message" and "data" scrubbed in place.
void scrub_crash_breadcrumb(Json& crumb);

}  // namespace base
