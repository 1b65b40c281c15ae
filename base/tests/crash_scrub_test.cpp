// The crash-report event scrub: every free text of an event and of its
// breadcrumbs loses its personal data, identifiers stay, odd shapes pass.
#include "base/crash_scrub.h"

#include <gtest/gtest.h>

#include "base/json.h"

namespace base {
namespace {

TEST(CrashEventScrub, FreeTextsLosePersonalDataAndIdentifiersStay) {
  Json event = Json::parse(R"json({
      "event_id": "0123456789abcdef0123456789abcdef",
      "release": "ovelin_dareduziv@0.6.82",
      "tags": {"device_id": "1234567", "app": "ovelin-dictation"},
      "user": {"id": "1234567", "email": "clinician@example.org"},
      "message": {"formatted": "Sent to jane.doe@example.org"},
      "logentry": {"message": "Note for %s", "formatted": "Note for mrn 7654321"},
      "extra": {"sentence": "patient SSN 123-45-6789", "nested": ["call 5551234567"]},
      "exception": {"values": [{"type": "Error", "value": "failed for jane.doe@example.org"},
                               {"type": "Error", "value": "mrn 1234567", "stacktrace": {"frames": [
                                   {"function": "f1234567"}]}}]},
      "breadcrumbs": {"values": [{"category": "ui", "message": "typed 7654321",
                                  "data": {"to": "jane.doe@example.org"}}, "odd"]}
  })json");
  const Json& scrubbed = scrub_crash_event(event);
  EXPECT_EQ(&scrubbed, &event);
  EXPECT_EQ(event["message"]["formatted"], "Sent to <email>");
  EXPECT_EQ(event["logentry"]["formatted"], "Note for mrn <num>");
  EXPECT_EQ(event["extra"], Json::parse(R"({"sentence": "patient SSN <ssn>", "nested": ["call <num>"]})"));
  EXPECT_EQ(event["exception"]["values"][0]["value"], "failed for <email>");
  EXPECT_EQ(event["exception"]["values"][1]["value"], "mrn <num>");
  EXPECT_EQ(event["breadcrumbs"]["values"][0],
            Json::parse(R"({"category": "ui", "message": "typed <num>", "data": {"to": "<email>"}})"));
  EXPECT_EQ(event["breadcrumbs"]["values"][1], "odd");
  // Identifiers pass unchanged.
  EXPECT_EQ(event["event_id"], "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(event["tags"]["device_id"], "1234567");
  EXPECT_EQ(event["user"]["email"], "clinician@example.org");
  EXPECT_EQ(event["exception"]["values"][1]["stacktrace"]["frames"][0]["function"], "f1234567");

  Json odd = Json::parse(R"({"breadcrumbs": "not a map", "exception": {"values": [{"type": "E"}, 3]}})");
  const Json before = odd;
  scrub_crash_event(odd);
  EXPECT_EQ(odd, before);
  Json not_an_event = "jane.doe@example.org";
  scrub_crash_event(not_an_event);
  EXPECT_EQ(not_an_event, "jane.doe@example.org");
}

}  // namespace
}  // namespace base
