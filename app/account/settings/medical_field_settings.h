#pragma once
// The user's medical specialty: the server's texts read into specialties,
// the list and current value as the settings form starts them, the two
// requests behind it, and the view model the profile tab's section shows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/api_runner.h"
#include "app/store/records/account_records.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class HttpClient;
class LoggingService;

// Trimmed, wrapping double quotes stripped, upper-cased, whitespace and
// underscore runs made one "_"; "", "NULL" and "NONE" are none.
std::optional<MedicalSpecialty> medicalSpecialtyFromWire(std::optional<std::string_view> text);
// INTERNAL_MEDICINE reads "Internal Medicine".
std::string specialtyLabel(const MedicalSpecialty& specialty);
bool specialtyHasChanges(const SpecialtySettings& settings);
// The offered list read, de-duplicated (the first stays) and sorted by
// label; the current value is both the saved and the selected one.
SpecialtySettings specialtySettingsFrom(const std::vector<std::string>& offered, const std::string& current);

inline constexpr std::string_view kSpecialtiesPath = "/v1/tarvik/specialties";
inline constexpr std::string_view kCurrentSpecialtyPath = "/v1/tarvik/get_specialty";
inline constexpr std::string_view kSetSpecialtyPath = "/v1/tarvik/set_specialty";

class SpecialtyRepository {
 public:
  virtual ~SpecialtyRepository() = default;
  virtual QCoro::Task<Outcome<SpecialtySettings>> getSpecialtySettings() = 0;
  virtual QCoro::Task<Outcome<Unit>> setSpecialty(MedicalSpecialty specialty) = 0;
};

class BackendSpecialtyRepository final : public SpecialtyRepository {
 public:
  BackendSpecialtyRepository(HttpClient& http, ApiRunner& runner) : http_(http), runner_(runner) {}
  // The list and the current value are asked for at the same time; a list
  // that is not a JSON list of texts fails the load.
  QCoro::Task<Outcome<SpecialtySettings>> getSpecialtySettings() override;
  QCoro::Task<Outcome<Unit>> setSpecialty(MedicalSpecialty specialty) override;

 private:
  HttpClient& http_;
  ApiRunner& runner_;
};

struct SpecialtyLoading {};
using SpecialtyState = std::variant<SpecialtyLoading, SpecialtySettings, FailurePtr>;

// The load failure as the section words it.
std::string specialtyLoadErrorText(const Failure& failure);

class SpecialtySettingsViewModel {
 public:
  SpecialtySettingsViewModel(SpecialtyRepository& repository, LoggingService& logging)
      : repository_(repository), logging_(logging) {}

  const SpecialtyState& state() const { return state_; }
  uiruntime::ListenerId listen(std::function<void()> listener) { return listeners_.add(std::move(listener)); }
  void unlisten(uiruntime::ListenerId id) { listeners_.remove(id); }

  // Also the section's Retry, and what an impersonation's start or end runs.
  // Only the newest load publishes: one outlived by a later reload, or by
  // a reset, changes nothing when it ends.
  QCoro::Task<> reload();
  // The sign-in's preload: a reload unless one has run since the last reset.
  QCoro::Task<> preload();
  // Signed out: back to loading, nothing asked until the next preload.
  void reset();
  void selectSpecialty(MedicalSpecialty specialty);
  // True when saved or when there was nothing to save.
  QCoro::Task<bool> save();

 private:
  void setState(SpecialtyState state);

  SpecialtyRepository& repository_;
  LoggingService& logging_;
  SpecialtyState state_ = SpecialtyLoading{};
  std::uint64_t loads_ = 0;
  bool started_ = false;
  uiruntime::Listeners<> listeners_;
};

}  // namespace app
