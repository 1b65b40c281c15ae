// The fake crash-report client: the scope, the filter and the refusal
// before start, which the module's crash-report tests rely on.
#include <gtest/gtest.h>

#include "uiruntime/plugins/crash_reporting/fake_crash_reporting.h"
#include "uiruntime/plugins/crash_reporting/null_crash_reporting.h"
#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {
namespace {

CrashEvent event_with(const QString& message) {
  CrashEvent event;
  event.message = message;
  event.level = "error";
  return event;
}

TEST(FakeCrashReporting, RefusesEventsBeforeStart) {
  FakeCrashReporting reporting;
  EXPECT_THROW(reporting.capture(event_with("early")), PluginError);
  EXPECT_TRUE(reporting.sent().empty());
}

TEST(FakeCrashReporting, TheScopeTravelsWithEachEventAndEventTagsWin) {
  FakeCrashReporting reporting;
  reporting.start({});
  reporting.set_tag("app", "ovelin-dictation");
  reporting.set_tag("backend", "staging");
  reporting.set_tag("removed", "x");
  reporting.remove_tag("removed");
  reporting.set_user(CrashReportUser{"42", "clinician@example.org"});
  CrashEvent event = event_with("engine exited");
  event.tags.insert("backend", "production");
  reporting.capture(event);
  ASSERT_EQ(reporting.sent().size(), 1u);
  const FakeCrashReporting::Sent& sent = reporting.sent()[0];
  EXPECT_EQ(sent.event.tags, (QMap<QString, QString>{{"app", "ovelin-dictation"}, {"backend", "production"}}));
  EXPECT_EQ(sent.user, (CrashReportUser{"42", "clinician@example.org"}));
}

TEST(FakeCrashReporting, TheFilterDropsOrChangesEvents) {
  FakeCrashReporting reporting;
  CrashReportOptions options;
  options.release = "ovelin_dareduziv@0.6.82";
  options.before_send = [](CrashEvent event) -> std::optional<CrashEvent> {
    if (event.message.contains("drop me")) return std::nullopt;
    event.fingerprint << "filtered";
    return event;
  };
  reporting.start(std::move(options));
  reporting.capture(event_with("please drop me"));
  reporting.capture(event_with("keep me"));
  EXPECT_EQ(reporting.dropped(), 1);
  ASSERT_EQ(reporting.sent().size(), 1u);
  EXPECT_EQ(reporting.sent()[0].event.message, "keep me");
  EXPECT_EQ(reporting.sent()[0].event.fingerprint, QStringList{"filtered"});
  EXPECT_EQ(reporting.options()->release, "ovelin_dareduziv@0.6.82");
}

TEST(NullCrashReporting, TakesEverythingAndThrowsNothing) {
  NullCrashReporting reporting;
  EXPECT_NO_THROW(reporting.capture(event_with("before start")));
  EXPECT_NO_THROW(reporting.start({}));
  EXPECT_NO_THROW(reporting.set_user(std::nullopt));
}

}  // namespace
}  // namespace uiruntime
