// The conventions every record follows: its string form, its equality and
// hash, read-only collections handed over without a copy, and the masks of
// the fields that must never reach a log.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "app/store/records/account_records.h"
#include "app/store/records/engine_crash_records.h"
#include "app/store/records/engine_link_records.h"
#include "app/store/records/injection_records.h"
#include "app/store/records/microphone_records.h"
#include "app/store/records/tour_records.h"
#include "app/store/records/tray_records.h"
#include "app/store/records/update_flow_records.h"
#include "base/json.h"

namespace app {
namespace {

struct FormCase {
  const char* what;
  std::string actual;
  std::string expected;
};

TEST(RecordStringFormTest, PrintsEveryKindOfFieldValueTheConventionalWay) {
  const TimePoint utc = *TimePoint::fromUtcFields(2025, 3, 1, 14, 5, 9, 120000);
  const TimePoint local = *TimePoint::fromLocalFields(2025, 3, 1, 14, 5, 9, 120000);
  const EngineCrashReport noExitCode({.outputTail = List<Text>{U"a", U"b"}});
  const FormCase cases[] = {
      {"a record with two flags", AppExitState({.closesToTray = true, .isQuitting = true}).toString(),
       "AppExitState(closesToTray: true, isQuitting: true)"},
      {"a variant without fields", toString(TrayEvent(TrayEventIconActivated())), "TrayEvent.iconActivated()"},
      {"a variant with an enumeration field",
       toString(TrayEvent(TrayEventMenuCommandSelected({.command = TrayMenuCommand::quitApp}))),
       "TrayEvent.menuCommandSelected(command: TrayMenuCommand.quitApp)"},
      {"an absent optional field", noExitCode.toString().substr(0, noExitCode.toString().find(", uptime")),
       "EngineCrashReport(kind: EngineCrashKind.unexpectedExit, exitClass: EngineExitClass.unknown, exitCode: null"},
      {"a list of texts and a fixed field", noExitCode.toString().substr(noExitCode.toString().find("outputTail")),
       "outputTail: [a, b], previousAppVersion: null, currentAppVersion: 0.6.82, likelyCause: null)"},
      {"an empty list", toString(List<std::int64_t>()), "[]"},
      {"an empty map", toString(EngineEvent()).substr(toString(EngineEvent()).find("payload")), "payload: {})"},
      {"a map keeps its order", toString(Map<Text, std::int64_t>{{U"b", 2}, {U"a", 1}}), "{b: 2, a: 1}"},
      {"a set between braces", toString(Set<std::int64_t>{3, 1, 3}), "{3, 1}"},
      {"a whole real keeps its fraction", toString(1.0), "1.0"},
      {"a short real", toString(0.25), "0.25"},
      {"a JSON map prints its kinds", toString(JsonMap(base::Json::parse(R"({"t":"x","n":null,"l":[1,2.5,true]})"))),
       "{t: x, n: null, l: [1, 2.5, true]}"},
      {"a UTC time point", toString(utc), "2025-03-01 14:05:09.120Z"},
      {"a local time point", toString(local), "2025-03-01 14:05:09.120"},
      {"a time point off the millisecond", toString(*TimePoint::fromUtcFields(2025, 3, 1, 14, 5, 9, 120004)),
       "2025-03-01 14:05:09.120004Z"},
      {"a duration", toString(Duration::seconds(42)), "0:00:42.000000"},
      {"a long duration", toString(Duration::microseconds(3723000004)), "1:02:03.000004"},
      {"a negative duration", toString(Duration::milliseconds(-1500)), "-0:00:01.500000"},
      {"an enumeration member", toString(EnginePrefixAction::joinPrevious), "EnginePrefixAction.joinPrevious"},
      {"a field named like a keyword, fixed texts and maps",
       OnboardingMacroExample().toString().substr(0, 101),
       "OnboardingMacroExample(template: , fieldLabels: {}, fieldDefaults: {}, spokenInsert: Insert Demo Exam"},
      {"non-ASCII text unchanged", toString(Text(U"Gr\u00fc\u00dfe \U0001F600")), "Gr\u00fc\u00dfe \U0001F600"},
  };
  for (const FormCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(RecordStringFormTest, SecretsPrintAsAFixedMaskWhateverTheyHold) {
  const LoginState login({.email = U"a@b.c", .password = base::Secret("hunter2")});
  const SignupState signup({.email = U"a@b.c", .password = base::Secret("correct horse")});
  for (const std::string& form : {login.toString(), signup.toString()}) {
    EXPECT_EQ(form.find("hunter2"), std::string::npos) << form;
    EXPECT_EQ(form.find("correct horse"), std::string::npos) << form;
  }
  EXPECT_NE(login.toString().find("password: " + std::string(kSecretMask) + ", otp: , "), std::string::npos)
      << login.toString();
}

// The crash-report address is no secret of the user's: its form shows it.
TEST(RecordStringFormTest, TheCrashReportingIdentityShowsItsAddress) {
  const EngineCrashReportingIdentity identity(
      {.dsn = U"https://0123456789abcdef0123456789abcdef@ingest.example/42", .environment = U"prod"});
  EXPECT_EQ(identity.toString(),
            "EngineCrashReportingIdentity(dsn: https://0123456789abcdef0123456789abcdef@ingest.example/42, "
            "environment: prod, release: ovelin_dareduziv@0.6.82, appVersion: 0.6.82, deviceId: null, "
            "tarvikAccountId: null)");
}

TEST(RecordStringFormTest, SecretsStillTakePartInEqualityAndHash) {
  const LoginState a({.email = U"a@b.c", .password = base::Secret("one")});
  const LoginState same({.email = U"a@b.c", .password = base::Secret("one")});
  const LoginState other({.email = U"a@b.c", .password = base::Secret("two")});
  EXPECT_EQ(a, same);
  EXPECT_EQ(std::hash<LoginState>{}(a), std::hash<LoginState>{}(same));
  EXPECT_NE(a, other);
  EXPECT_EQ(a.toString(), other.toString());
}

template <class T>
void expectEqualWithEqualHashes(const T& a, const T& b, const char* what) {
  EXPECT_TRUE(sameValue(a, b)) << what;
  EXPECT_EQ(hashOf(a), hashOf(b)) << what;
}

TEST(RecordEqualityTest, RealsAreEqualByBitsOrByValueAndHashAlike) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const AudioPauseEvent withNan({.speechProb = nan});
  expectEqualWithEqualHashes(withNan, AudioPauseEvent({.speechProb = nan}), "the same NaN bits");
  expectEqualWithEqualHashes(AudioPauseEvent({.speechProb = 0.0}), AudioPauseEvent({.speechProb = -0.0}),
                             "0.0 and -0.0");
  const double otherNan = std::bit_cast<double>(std::bit_cast<std::uint64_t>(nan) | 1);
  ASSERT_TRUE(std::isnan(otherNan));
  EXPECT_NE(withNan, AudioPauseEvent({.speechProb = otherNan})) << "NaNs of different bits";
  EXPECT_NE(AudioPauseEvent({.speechProb = 0.5}), AudioPauseEvent({.speechProb = 0.25}));
}

TEST(RecordEqualityTest, ListOrderCountsWhileSetMapAndPayloadOrderDoNot) {
  EXPECT_NE(InjectCommitEvent({.commandPositions = List<std::int64_t>{1, 5}}),
            InjectCommitEvent({.commandPositions = List<std::int64_t>{5, 1}}));
  expectEqualWithEqualHashes(Set<Text>{U"a", U"b"}, Set<Text>{U"b", U"a"}, "a set in another order");
  EXPECT_FALSE(sameValue(Set<Text>{U"a", U"b"}, Set<Text>{U"a", U"c"}));
  expectEqualWithEqualHashes(Map<Text, std::int64_t>{{U"a", 1}, {U"b", 2}}, Map<Text, std::int64_t>{{U"b", 2}, {U"a", 1}},
                             "a map in another order");
  EXPECT_FALSE(sameValue(Map<Text, std::int64_t>{{U"a", 1}}, Map<Text, std::int64_t>{{U"a", 2}}));

  const EngineEvent inOrder({.type = U"x", .payload = JsonMap(base::Json::parse(R"({"a":1,"b":{"c":[1,2]}})"))});
  const EngineEvent reordered({.type = U"x", .payload = JsonMap(base::Json::parse(R"({"b":{"c":[1,2]},"a":1})"))});
  expectEqualWithEqualHashes(inOrder, reordered, "payload entries inserted in another order");
  // Numbers compare by value across integer and real forms, as the wire
  // carries either.
  expectEqualWithEqualHashes(JsonMap(base::Json::parse(R"({"a":1})")), JsonMap(base::Json::parse(R"({"a":1.0})")),
                             "1 and 1.0");
  EXPECT_FALSE(sameValue(JsonMap(base::Json::parse(R"({"a":18446744073709551615})")),
                         JsonMap(base::Json::parse(R"({"a":-1})"))));
  EXPECT_FALSE(sameValue(JsonMap(base::Json::parse(R"({"a":1})")), JsonMap(base::Json::parse(R"({"a":1.5})"))));
  EXPECT_NE(inOrder, EngineEvent({.type = U"x", .payload = JsonMap(base::Json::parse(R"({"a":1,"b":{"c":[2,1]}})"))}))
      << "a nested list in another order";
}

TEST(RecordEqualityTest, VariantsOfAFamilyAreNeverEqual) {
  const ManualUpdateCheckOutcome relaunch = ManualUpdateCheckOutcomeReadyToRelaunch({.version = U"1.2.3"});
  const ManualUpdateCheckOutcome installing =
      ManualUpdateCheckOutcomeInstallingInBackground({.version = Text(U"1.2.3")});
  EXPECT_FALSE(sameValue(relaunch, installing));
  EXPECT_NE(hashOf(TrayEvent(TrayEventIconActivated())), hashOf(TrayEvent(TrayEventContextMenuRequested())));
  EXPECT_FALSE(sameValue(TrayEvent(TrayEventIconActivated()), TrayEvent(TrayEventContextMenuRequested())));
  expectEqualWithEqualHashes(TrayEvent(TrayEventIconActivated()), TrayEvent(TrayEventIconActivated()),
                             "two variants without fields");
  expectEqualWithEqualHashes(UpdateAuthorization(UpdateAuthorizationDenied()),
                             UpdateAuthorization(UpdateAuthorizationDenied()), "a variant of fixed fields");
  expectEqualWithEqualHashes(HomeUpdateBannerModel(HomeUpdateBannerModelInstallingRequired()),
                             HomeUpdateBannerModel(HomeUpdateBannerModelInstallingRequired()),
                             "a fixed message");
  expectEqualWithEqualHashes(HomeUpdateBannerModel(HomeUpdateBannerModelManaged({.message = Text(U"m")})),
                             HomeUpdateBannerModel(HomeUpdateBannerModelManaged({.message = Text(U"m")})),
                             "a managed banner with the same message");
  // Records of other types are never equal, even with the same fields.
  EXPECT_FALSE(equalsAny(LocalMicEndpointId({.value = U"x"}), EngineMicRef({.value = U"x"})));
  EXPECT_TRUE(equalsAny(LocalMicEndpointId({.value = U"x"}), LocalMicEndpointId({.value = U"x"})));
}

TEST(RecordEqualityTest, IdentityFieldsAreEqualOnlyForTheSameObject) {
  const UpdateInfo info({.version = U"2.0.0"});
  const auto progress = Shared<DownloadProgress>::make(DownloadProgressFields{.bytesReceived = 1, .bytesExpected = 9});
  const auto sameNumbers = Shared<DownloadProgress>::make(DownloadProgressFields{.bytesReceived = 1, .bytesExpected = 9});
  expectEqualWithEqualHashes(UpdateFlowStateDownloading({.updateInfo = info, .progress = progress}),
                             UpdateFlowStateDownloading({.updateInfo = info, .progress = progress}),
                             "the same progress object");
  EXPECT_NE(UpdateFlowStateDownloading({.updateInfo = info, .progress = progress}),
            UpdateFlowStateDownloading({.updateInfo = info, .progress = sameNumbers}));
}

TEST(RecordEqualityTest, FieldsFixedByTheBuildNeverMakeRecordsDiffer) {
  const EngineCrashReportingIdentity a(
      {.dsn = U"d", .environment = U"e", .deviceId = Text(U"dev"), .tarvikAccountId = 7});
  const EngineCrashReportingIdentity b(
      {.dsn = U"d", .environment = U"e", .deviceId = Text(U"dev"), .tarvikAccountId = 7});
  expectEqualWithEqualHashes(a, b, "same environment, device and account");
  EXPECT_EQ(a->release.value(), U"ovelin_dareduziv@0.6.82");
  EXPECT_NE(a, EngineCrashReportingIdentity({.dsn = U"d", .environment = U"e", .tarvikAccountId = 8}));
  expectEqualWithEqualHashes(OnboardingMacroExample(), OnboardingMacroExample(), "every example");
}

TEST(RecordCollectionTest, ARecordHoldsTheVeryCollectionItWasBuiltWith) {
  std::vector<EngineCorrectionDetail> corrections{EngineCorrectionDetail({.original = U"teh", .corrected = U"the"})};
  const EngineCorrectionDetail* elements = corrections.data();
  const InjectCommitEvent commit({.text = U"the", .corrections = std::move(corrections)});
  EXPECT_EQ(commit->corrections.view().data(), elements);
  const InjectCommitEvent copy = commit;
  EXPECT_EQ(copy->corrections.storage(), commit->corrections.storage());
  EXPECT_EQ(commit->corrections.size(), 1U);
  EXPECT_EQ(commit->corrections[0]->corrected, U"the");
}

TEST(RecordCollectionTest, CopiesOfASharedFieldsRecordReadOneValueThatNeverChanges) {
  RecentEditWindow window({.id = U"rew_1", .start = 4, .afterText = U"the patient", .focusKey = U"f"});
  const RecentEditWindow copy = window;
  EXPECT_EQ(&copy->afterText, &window->afterText);
  EXPECT_EQ(copy, window);
  EXPECT_EQ(std::hash<RecentEditWindow>{}(copy), std::hash<RecentEditWindow>{}(window));
  // Equal fields built apart are equal too, and printed alike.
  const RecentEditWindow twin({.id = U"rew_1", .start = 4, .afterText = U"the patient", .focusKey = U"f"});
  EXPECT_EQ(twin, window);
  EXPECT_EQ(twin.toString(), window.toString());
  EXPECT_NE(RecentEditWindow({.id = U"rew_1", .start = 5, .afterText = U"the patient", .focusKey = U"f"}), window);

  // A new value for one record leaves its copies as they were; a default
  // and a moved-from record read as default fields.
  window = RecentEditWindow({.id = U"rew_2", .afterText = U"stable"});
  EXPECT_EQ(copy->afterText, U"the patient");
  EXPECT_EQ(window->afterText, U"stable");
  RecentEditWindow moved = std::move(window);
  EXPECT_EQ(moved->id, U"rew_2");
  EXPECT_EQ(window->afterText, U"");  // NOLINT(bugprone-use-after-move): what a moved-from record reads
  EXPECT_EQ(RecentEditWindow()->start, 0);
  EXPECT_EQ(RecentEditWindow(), RecentEditWindow(RecentEditWindowFields{}));
}

// Writing through a record or a collection view does not compile, and a
// builder cannot keep a collection it hands over.
using Corrections = decltype(std::declval<const InjectCommitEvent&>()->corrections);
static_assert(std::is_const_v<std::remove_reference_t<decltype((std::declval<const InjectCommitEvent&>()->text))>>);
static_assert(std::is_const_v<std::remove_reference_t<decltype(std::declval<Corrections&>()[0])>>);
static_assert(std::is_const_v<std::remove_reference_t<decltype(*std::declval<Corrections&>().begin())>>);
static_assert(!std::is_constructible_v<List<std::int64_t>, std::vector<std::int64_t>&>);
static_assert(std::is_constructible_v<List<std::int64_t>, std::vector<std::int64_t>&&>);
template <class C>
concept Growable = requires(C& c, typename C::value_type item) { c.push_back(item); } ||
                   requires(C& c, typename C::value_type item) { c.insert(item); };
static_assert(Growable<std::vector<std::int64_t>>);
static_assert(!Growable<List<std::int64_t>>);
static_assert(!Growable<Set<Text>>);
static_assert(std::is_const_v<std::remove_reference_t<decltype(*std::declval<Map<Text, Text>&>().begin())>>);
static_assert(std::is_const_v<std::remove_reference_t<decltype(*std::declval<Set<Text>&>().begin())>>);

TEST(RecordCollectionTest, FixedEmptyMapsReadAsEmptyViews) {
  const OnboardingMacroExample example;
  EXPECT_TRUE(example->fieldLabels.value().empty());
  EXPECT_TRUE(example->fieldDefaults.value().empty());
  EXPECT_EQ(example->spokenInsert.value(), U"Insert Demo Exam");
  EXPECT_EQ(example->insertSubtext.value(), U"Say: **\"Insert Demo Exam.\"**");
}

}  // namespace
}  // namespace app
