// The specialty texts, the two requests against a scripted backend, and the
// view model over a repository the test answers.
#include "app/account/settings/medical_field_settings.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/failures/error_mapper.h"
#include "app/core/http/http_client.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "base/json.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

MedicalSpecialty specialty(const char32_t* wire) { return MedicalSpecialty({.wireValue = wire}); }

std::optional<std::u32string> wireOf(std::optional<std::string_view> text) {
  const auto read = medicalSpecialtyFromWire(text);
  if (!read) return std::nullopt;
  return (*read)->wireValue;
}

TEST(MedicalSpecialtyTest, ServerTextsReadAsOneWireFormAndLabel) {
  const std::vector<std::pair<std::optional<std::string_view>, std::optional<std::u32string>>> cases{
      {"\"internal medicine\"", U"INTERNAL_MEDICINE"},
      {"  Internal   Medicine ", U"INTERNAL_MEDICINE"},
      {"INTERNAL__MEDICINE", U"INTERNAL_MEDICINE"},
      {"\" \"cardiology\" \"", U"CARDIOLOGY"},
      {"\"\"", std::nullopt},
      {"null", std::nullopt},
      {"None", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [text, wire] : cases) EXPECT_EQ(wireOf(text), wire) << (text ? *text : "none");
  EXPECT_EQ(specialtyLabel(specialty(U"INTERNAL_MEDICINE")), "Internal Medicine");
  EXPECT_EQ(specialtyLabel(specialty(U"OB_GYN")), "Ob Gyn");
  EXPECT_EQ(specialtyLabel(specialty(U"_A__B_")), "A B");
}

TEST(MedicalSpecialtyTest, TheOfferedListIsDeduplicatedAndSortedAndTheCurrentValueKept) {
  const SpecialtySettings settings =
      specialtySettingsFrom({"urology", "CARDIOLOGY", "null", "Cardiology", "family medicine"}, "\"DERMATOLOGY\"");
  std::vector<std::u32string> wires;
  for (const MedicalSpecialty& offered : settings->specialties) wires.push_back(offered->wireValue);
  EXPECT_EQ(wires, (std::vector<std::u32string>{U"CARDIOLOGY", U"FAMILY_MEDICINE", U"UROLOGY"}));
  // A current value the list lacks stays selected.
  EXPECT_EQ(settings->savedSpecialty, specialty(U"DERMATOLOGY"));
  EXPECT_EQ(settings->selectedSpecialty, specialty(U"DERMATOLOGY"));
  EXPECT_FALSE(specialtyHasChanges(settings));
  EXPECT_FALSE(specialtySettingsFrom({}, "")->savedSpecialty);
}

ScriptedReply reply(int status, std::string body) {
  ScriptedReply out;
  out.status = status;
  out.body = std::move(body);
  return out;
}

class SpecialtyRequestsTest : public ::testing::Test {
 protected:
  RecordedLogging logging;
  ScriptedHttpServer server;
  QNetworkAccessManager network;
  HttpClient client{{.baseUrl = server.baseUrl(), .headers = {}}, network};
  ErrorMapper mapper{logging.service};
  ApiRunner runner{mapper, logging.service};
  BackendSpecialtyRepository repository{client, runner};
};

TEST_F(SpecialtyRequestsTest, TheLoadAsksForBothAndAListOfTheWrongShapeFailsIt) {
  server.script("/v1/tarvik/specialties", reply(200, R"(["Cardiology", "urology"])"));
  server.script("/v1/tarvik/get_specialty", reply(200, R"("cardiology")"));
  const auto loaded = runTask(repository.getSpecialtySettings());
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.value()->savedSpecialty, specialty(U"CARDIOLOGY"));
  EXPECT_EQ(loaded.value()->specialties.size(), 2u);
  ASSERT_EQ(server.requests().size(), 2u);

  for (const char* bad : {R"(["a", 3])", R"({"specialties": []})", ""}) {
    server.script("/v1/tarvik/specialties", reply(200, bad));
    EXPECT_FALSE(runTask(repository.getSpecialtySettings()).ok()) << bad;
  }
  server.script("/v1/tarvik/specialties", reply(503, "[]"));
  EXPECT_FALSE(runTask(repository.getSpecialtySettings()).ok());

  server.script("/v1/tarvik/set_specialty", reply(200, "{}"));
  ASSERT_TRUE(runTask(repository.setSpecialty(specialty(U"UROLOGY"))).ok());
  EXPECT_EQ(server.requests().back().method, "POST");
  EXPECT_EQ(base::Json::parse(server.requests().back().body), (base::Json{{"new_specialty", "UROLOGY"}}));
}

class AnsweredSpecialties final : public SpecialtyRepository {
 public:
  QCoro::Task<Outcome<SpecialtySettings>> getSpecialtySettings() override {
    ++loads;
    if (loadFailure) co_return loadFailure;
    co_return specialtySettingsFrom({"CARDIOLOGY", "UROLOGY"}, "CARDIOLOGY");
  }
  QCoro::Task<Outcome<Unit>> setSpecialty(MedicalSpecialty chosen) override {
    saved.push_back(chosen);
    ManualGate::Awaiter answered = gate.wait();
    co_await answered;
    if (saveFailure) co_return saveFailure;
    co_return Unit{};
  }

  int loads = 0;
  FailurePtr loadFailure;
  FailurePtr saveFailure;
  std::vector<MedicalSpecialty> saved;
  ManualGate gate;
};

TEST(SpecialtyViewModelTest, ASaveHoldsTheFormAndAFailureKeepsTheChoiceWithItsMessage) {
  for (const bool refused : {false, true}) {
    RecordedLogging logging;
    AnsweredSpecialties repository;
    if (refused) repository.saveFailure = makeFailure<NetworkFailure>("offline");
    SpecialtySettingsViewModel model(repository, logging.service);
    runTask(model.reload());
    const auto settings = [&] { return std::get<SpecialtySettings>(model.state()); };
    // Nothing chosen yet: nothing to send.
    EXPECT_TRUE(runTask(model.save()));
    EXPECT_TRUE(repository.saved.empty());

    model.selectSpecialty(specialty(U"UROLOGY"));
    EXPECT_TRUE(specialtyHasChanges(settings()));
    QCoro::Task<bool> saving = model.save();
    EXPECT_TRUE(settings()->isSaving);
    // The form is held while the save runs.
    model.selectSpecialty(specialty(U"CARDIOLOGY"));
    EXPECT_EQ(settings()->selectedSpecialty, specialty(U"UROLOGY"));
    repository.gate.open();
    EXPECT_EQ(runTask(std::move(saving)), !refused);
    EXPECT_FALSE(settings()->isSaving);
    EXPECT_EQ(repository.saved, std::vector{specialty(U"UROLOGY")});
    EXPECT_EQ(settings()->selectedSpecialty, specialty(U"UROLOGY"));
    EXPECT_EQ(settings()->savedSpecialty, refused ? specialty(U"CARDIOLOGY") : specialty(U"UROLOGY"));
    EXPECT_EQ(settings()->errorMessage, refused ? std::optional<Text>(U"offline") : std::nullopt);
  }
}

TEST(SpecialtyViewModelTest, ALoadFailureIsWordedByItsKind) {
  const std::vector<std::pair<FailurePtr, std::string>> cases{
      {makeFailure<NetworkFailure>("x"), "We couldn\u2019t reach the server. Check your connection and try again."},
      {makeFailure<UnauthorizedFailure>("x"), "Your session expired. Sign in again to update your specialty."},
      {makeFailure<UnknownFailure>("x"), "We couldn\u2019t load medical specialties."},
  };
  for (const auto& [failure, text] : cases) {
    RecordedLogging logging;
    AnsweredSpecialties repository;
    repository.loadFailure = failure;
    SpecialtySettingsViewModel model(repository, logging.service);
    runTask(model.reload());
    ASSERT_TRUE(std::holds_alternative<FailurePtr>(model.state()));
    EXPECT_EQ(specialtyLoadErrorText(*std::get<FailurePtr>(model.state())), text);
    EXPECT_EQ(logging.messages("SpecialtySettingsViewModel", LogLevel::severe),
              std::vector<std::string>{"Failed to load specialty settings"});
  }
}

// Each load waits until the test answers it with the account's current
// specialty.
class GatedSpecialties final : public SpecialtyRepository {
 public:
  struct Load {
    ManualGate gate;
    std::string current;
  };
  QCoro::Task<Outcome<SpecialtySettings>> getSpecialtySettings() override {
    loads.push_back(std::make_unique<Load>());
    Load* load = loads.back().get();
    ManualGate::Awaiter answered = load->gate.wait();
    co_await answered;
    co_return specialtySettingsFrom({"CARDIOLOGY", "UROLOGY"}, load->current);
  }
  QCoro::Task<Outcome<Unit>> setSpecialty(MedicalSpecialty) override { co_return Unit{}; }

  void answer(std::size_t index, std::string current) {
    loads.at(index)->current = std::move(current);
    loads.at(index)->gate.open();
  }

  std::vector<std::unique_ptr<Load>> loads;
};

// An impersonation's start and end reload while an earlier load may still
// run: the newest load's account is the one shown, and a sign-out's reset
// drops the load under way.
TEST(SpecialtyViewModelTest, OnlyTheNewestLoadPublishesAndTheSignInPreloadRunsOnce) {
  RecordedLogging logging;
  GatedSpecialties repository;
  SpecialtySettingsViewModel model(repository, logging.service);
  const auto saved = [&]() -> std::optional<MedicalSpecialty> {
    const auto* settings = std::get_if<SpecialtySettings>(&model.state());
    if (settings == nullptr) return std::nullopt;
    return (*settings)->savedSpecialty;
  };

  QCoro::Task<> preloading = model.preload();
  QCoro::Task<> again = model.preload();
  ASSERT_EQ(repository.loads.size(), 1u);
  EXPECT_TRUE(again.isReady());

  QCoro::Task<> impersonating = model.reload();
  repository.answer(1, "UROLOGY");
  repository.answer(0, "CARDIOLOGY");
  EXPECT_TRUE(preloading.isReady());
  EXPECT_TRUE(impersonating.isReady());
  EXPECT_EQ(saved(), specialty(U"UROLOGY"));

  QCoro::Task<> ending = model.reload();
  model.reset();
  repository.answer(2, "CARDIOLOGY");
  EXPECT_TRUE(ending.isReady());
  EXPECT_TRUE(std::holds_alternative<SpecialtyLoading>(model.state()));

  QCoro::Task<> nextSignIn = model.preload();
  ASSERT_EQ(repository.loads.size(), 4u);
  repository.answer(3, "CARDIOLOGY");
  EXPECT_EQ(saved(), specialty(U"CARDIOLOGY"));
}

}  // namespace
}  // namespace app::test
