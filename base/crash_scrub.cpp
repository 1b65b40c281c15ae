#include "base/crash_scrub.h"

#include "base/json.h"
#include "base/pii_scrub.h"

namespace base {
namespace {

void scrub_member(Json& map, const char* key) {
  if (const auto it = map.find(key); it != map.end()) *it = scrub_pii_strings(*it);
}

}  // namespace

std::vector<Json*> crash_exception_entries(Json& event) {
  std::vector<Json*> entries;
  if (!event.is_object()) return entries;
  const auto exception = event.find("exception");
  if (exception == event.end() || !exception->is_object()) return entries;
  const auto values = exception->find("values");
  if (values == exception->end() || !values->is_array()) return entries;
  for (Json& entry : *values) {
    if (entry.is_object()) entries.push_back(&entry);
  }
  return entries;
}

Json& scrub_crash_event(Json& event) {
  if (!event.is_object()) return event;
  for (const char* key : {"message", "logentry", "extra"}) scrub_member(event, key);
  for (Json* entry : crash_exception_entries(event)) scrub_member(*entry, "value");
  if (const auto crumbs = event.find("breadcrumbs"); crumbs != event.end() && crumbs->is_object()) {
    if (const auto values = crumbs->find("values"); values != crumbs->end() && values->is_array()) {
      for (Json& crumb : *values) scrub_crash_breadcrumb(crumb);
    }
  }
  return event;
}

void scrub_crash_breadcrumb(Json& crumb) {
  if (!crumb.is_object()) return;
  scrub_member(crumb, "message");
  scrub_member(crumb, "data");
}

}  // namespace base
