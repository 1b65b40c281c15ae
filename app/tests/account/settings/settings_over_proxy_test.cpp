// The preference push and the specialty requests through the real HTTP
// client against the development proxy's settings endpoints.
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include "app/account/settings/preferences_repository.h"
#include "app/account/settings/medical_field_settings.h"
#include "app/core/failures/error_mapper.h"
#include "app/core/http/http_client.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/dev_proxy_process.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

// push() runs one preference update the way the app does, through the remote source and ApiRunner,
// so a failed request comes back as an Outcome that the test can check. The remote source lives in
// this coroutine's frame, and client and runner are references, so both must outlive the returned
// task.
QCoro::Task<Outcome<Unit>> push(HttpClient& client, ApiRunner& runner, PreferencesUpdateRequest request) {
  HttpPreferencesRemoteDataSource remote(client);
  PreferencesRemoteDataSource* sending = &remote;
  // A lambda coroutine reads its captures from the closure object, not from its own frame, so the
  // closure must live until the request ends. Holding the call in a local that outlasts the
  // co_await below keeps it there.
  const DeferredTask<Unit> call = runner.run<Unit>([sending, request]() -> QCoro::Task<Unit> {
    QCoro::Task<> sent = sending->updatePreferences(request);
    co_await std::move(sent);
    co_return Unit{};
  });
  co_return co_await call.run();
}

TEST(SettingsOverProxy, PreferencesAndTheSpecialtyReachTheServer) {
  DevProxyProcess proxy("settings-token");
  ASSERT_FALSE(proxy.httpUrl().empty()) << proxy.output();
  QNetworkAccessManager network;
  HttpClient client({.baseUrl = proxy.httpUrl(), .headers = {{"Authorization", "Bearer " + proxy.token()}}}, network);
  // The same server and network manager without the Authorization header, so a refusal can only
  // come from the missing token.
  HttpClient anonymous({.baseUrl = proxy.httpUrl(), .headers = {}}, network);
  RecordedLogging logging;
  ErrorMapper mapper(logging.service);
  ApiRunner runner(mapper, logging.service);

  const PreferencesUpdateRequest cleanUp{
      .updates = {PreferenceUpdate{.preferenceName = "dareduziv_background_edit", .value = true}}};
  EXPECT_TRUE(runTask(push(client, runner, cleanUp)).ok());
  EXPECT_FALSE(runTask(push(anonymous, runner, cleanUp)).ok());
  EXPECT_FALSE(runTask(push(client, runner, PreferencesUpdateRequest{})).ok());
  // ok() shows only what the client believes. The proxy's own output shows that the preference
  // name arrived.
  EXPECT_NE(proxy.output().find("preferences updated: dareduziv_background_edit"), std::string::npos)
      << proxy.output();

  BackendSpecialtyRepository specialties(client, runner);
  const auto loaded = runTask(specialties.getSpecialtySettings());
  // The value is dereferenced next, so a failed load has to end the test here.
  ASSERT_TRUE(loaded.ok()) << proxy.output();
  EXPECT_EQ(loaded.value()->savedSpecialty, MedicalSpecialty({.wireValue = U"FAMILY_MEDICINE"}));
  std::vector<std::string> labels;
  for (const MedicalSpecialty& s : loaded.value()->specialties) labels.push_back(specialtyLabel(s));
  // The comparison covers the order as well as the names.
  EXPECT_EQ(labels, (std::vector<std::string>{"Cardiology", "Emergency Medicine", "Family Medicine",
                                              "Internal Medicine", "Ob Gyn"}));

  ASSERT_TRUE(runTask(specialties.setSpecialty(MedicalSpecialty({.wireValue = U"OB_GYN"}))).ok());
  // The first read gave FAMILY_MEDICINE. A setSpecialty that reports success without any effect
  // would fail the check on this second read.
  const auto reloaded = runTask(specialties.getSpecialtySettings());
  ASSERT_TRUE(reloaded.ok());
  EXPECT_EQ(reloaded.value()->savedSpecialty, MedicalSpecialty({.wireValue = U"OB_GYN"}));
  EXPECT_FALSE(runTask(BackendSpecialtyRepository(anonymous, runner).getSpecialtySettings()).ok());
}

}  // namespace
}  // namespace app::test
