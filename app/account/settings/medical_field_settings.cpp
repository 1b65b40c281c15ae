/*
 * Turns the server's loose specialty texts into one normal form and runs the load, select and save
 * cycle of the specialty section. Server texts pass through medicalSpecialtyFromWire, so the
 * offered list, the saved value and the selection can be compared directly. The view model
 * publishes each state through setState, which also notifies the listeners. Loads are numbered,
 * and the number is compared after the wait so that an overtaken load stays silent. A save works
 * from a copy of the settings taken before its request goes out.
 */
#include "app/account/settings/medical_field_settings.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "app/core/http/http_client.h"
#include "app/core/logging/logging_service.h"
#include "base/json.h"

namespace app {

namespace {

constexpr std::string_view kTag = "SpecialtySettingsViewModel";

// The length is passed because a string_view need not end in a null character.
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Only the tail of a piece is lowered; its first letter is kept as it is and relies on the
// upper-cased wire value. Empty pieces are skipped, so a leading "_" adds no blank word.
QString labelOf(const MedicalSpecialty& specialty) {
  const QStringList pieces = QString::fromStdU32String(specialty->wireValue).split('_', Qt::SkipEmptyParts);
  QStringList words;
  for (const QString& piece : pieces) words.push_back(piece.left(1) + piece.mid(1).toLower());
  return words.join(' ');
}

HttpRequest request(const char* method, std::string_view path, std::string body = {}) {
  return HttpRequest{.method = method, .path = std::string(path), .headers = {}, .body = std::move(body),
                     .networkTimingStart = {}};
}

std::vector<std::string> offeredList(const std::string& body) {
  base::JsonParseError error;
  const base::Json list = base::parse_outside_json(body, error);
  if (!list.is_array()) throw std::runtime_error("the specialty list is not a JSON list");
  std::vector<std::string> out;
  for (const base::Json& item : list) {
    // One entry of another type rejects the whole list rather than being dropped.
    if (!item.is_string()) throw std::runtime_error("the specialty list holds a non-text entry");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

std::optional<MedicalSpecialty> medicalSpecialtyFromWire(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  QString value = qt(*text).trimmed();
  while (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.mid(1, value.size() - 2).trimmed();
  value = value.toUpper();
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  static const QRegularExpression underscores(QStringLiteral("_+"));
  // Whitespace goes first, since it can create new underscore runs: "family _ medicine" becomes
  // "FAMILY___MEDICINE" here and "FAMILY_MEDICINE" after the next step.
  value.replace(spaces, QStringLiteral("_"));
  value.replace(underscores, QStringLiteral("_"));
  if (value.isEmpty() || value == QStringLiteral("NULL") || value == QStringLiteral("NONE")) return std::nullopt;
  return MedicalSpecialty({.wireValue = value.toStdU32String()});
}

std::string specialtyLabel(const MedicalSpecialty& specialty) { return labelOf(specialty).toStdString(); }

bool specialtyHasChanges(const SpecialtySettings& settings) {
  // No selection counts as no change, even when a specialty is saved.
  return settings->selectedSpecialty && settings->selectedSpecialty != settings->savedSpecialty;
}

SpecialtySettings specialtySettingsFrom(const std::vector<std::string>& offered, const std::string& current) {
  std::vector<MedicalSpecialty> specialties;
  for (const std::string& text : offered) {
    const std::optional<MedicalSpecialty> specialty = medicalSpecialtyFromWire(text);
    if (!specialty) continue;
    // Compared after normalising, so "family medicine" and "FAMILY_MEDICINE" count as one.
    if (std::find(specialties.begin(), specialties.end(), *specialty) != specialties.end()) continue;
    specialties.push_back(*specialty);
  }
  std::stable_sort(specialties.begin(), specialties.end(),
                   [](const MedicalSpecialty& a, const MedicalSpecialty& b) { return labelOf(a) < labelOf(b); });
  // The current value is not looked up in the offered list, so it can be selected without being
  // among the choices.
  const std::optional<MedicalSpecialty> saved = medicalSpecialtyFromWire(current);
  return SpecialtySettings({.specialties = List<MedicalSpecialty>(std::move(specialties)),
                            .savedSpecialty = saved,
                            .selectedSpecialty = saved,
                            .isSaving = false,
                            .errorMessage = std::nullopt});
}

QCoro::Task<Outcome<SpecialtySettings>> BackendSpecialtyRepository::getSpecialtySettings() {
  HttpClient* http = &http_;
  const DeferredTask<SpecialtySettings> call = runner_.run<SpecialtySettings>(
      [http]() -> QCoro::Task<SpecialtySettings> {
        // Both requests are under way before either answer is read.
        QCoro::Task<HttpResponse> list = http->send(request("GET", kSpecialtiesPath));
        QCoro::Task<HttpResponse> current = http->send(request("GET", kCurrentSpecialtyPath));
        // The second is awaited also when the first failed, so that no
        // request outlives the load.
        std::optional<HttpResponse> listReply;
        // The error is carried out of the handler because co_await is not allowed inside a catch
        // block.
        std::exception_ptr listError;
        try {
          listReply = co_await std::move(list);
        } catch (...) {
          listError = std::current_exception();
        }
        // If this request fails too, its exception leaves here and the list's error is dropped.
        const HttpResponse currentReply = co_await std::move(current);
        if (listError) std::rethrow_exception(listError);
        // listReply is filled by now, as a failed list was rethrown above. The current value's
        // body is passed on as raw text; its JSON quotes, if any, are stripped during normalising.
        co_return specialtySettingsFrom(offeredList(listReply->body), currentReply.body);
      },
      "getSpecialtySettings");
  co_return co_await call.run();
}

QCoro::Task<Outcome<Unit>> BackendSpecialtyRepository::setSpecialty(MedicalSpecialty specialty) {
  HttpClient* http = &http_;
  const std::string body = base::Json{{"new_specialty", toUtf8(specialty->wireValue)}}.dump();
  const DeferredTask<Unit> call = runner_.run<Unit>(
      [http, body]() -> QCoro::Task<Unit> {
        QCoro::Task<HttpResponse> sent = http->send(request("POST", kSetSpecialtyPath, body));
        // The reply's content is not read; only an exception from the send makes this task fail.
        co_await std::move(sent);
        co_return Unit{};
      },
      "setSpecialty");
  co_return co_await call.run();
}

std::string specialtyLoadErrorText(const Failure& failure) {
  if (dynamic_cast<const NetworkFailure*>(&failure) != nullptr)
    return "We couldn\u2019t reach the server. Check your connection and try again.";
  if (dynamic_cast<const UnauthorizedFailure*>(&failure) != nullptr)
    return "Your session expired. Sign in again to update your specialty.";
  return "We couldn\u2019t load medical specialties.";
}

void SpecialtySettingsViewModel::setState(SpecialtyState state) {
  state_ = std::move(state);
  listeners_.notify();
}

QCoro::Task<> SpecialtySettingsViewModel::reload() {
  // Set before the wait, so a preload during this load does nothing. It stays set after a failure
  // too, so only a reload or a reset followed by a preload asks again.
  started_ = true;
  const std::uint64_t load = ++loads_;
  setState(SpecialtyLoading{});
  QCoro::Task<Outcome<SpecialtySettings>> loading = repository_.getSpecialtySettings();
  const Outcome<SpecialtySettings> loaded = co_await std::move(loading);
  // If load 1 is still waiting when a reload makes loads_ 2, load 1 stops here without publishing
  // or logging its result.
  if (load != loads_) co_return;
  if (loaded.ok()) {
    setState(loaded.value());
    co_return;
  }
  logging_.error("Failed to load specialty settings", kTag,
                 LogDetails{.code = {}, .context = {}, .data = {{"detail", toUtf8(loaded.failure().message())}},
                            .error = {}, .stackTrace = {}});
  setState(loaded.failurePtr());
}

QCoro::Task<> SpecialtySettingsViewModel::preload() {
  if (started_) co_return;
  QCoro::Task<> loading = reload();
  co_await std::move(loading);
}

void SpecialtySettingsViewModel::reset() {
  started_ = false;
  // Makes a load still under way stale, so it cannot publish after the reset.
  ++loads_;
  setState(SpecialtyLoading{});
}

void SpecialtySettingsViewModel::selectSpecialty(MedicalSpecialty specialty) {
  const auto* settings = std::get_if<SpecialtySettings>(&state_);
  // Without loaded settings there is nothing to select in, and during a save the selection is
  // frozen.
  if (settings == nullptr || (*settings)->isSaving) return;
  SpecialtySettingsFields next = settings->fields();
  next.selectedSpecialty = std::move(specialty);
  next.errorMessage = std::nullopt;
  setState(SpecialtySettings(std::move(next)));
}

QCoro::Task<bool> SpecialtySettingsViewModel::save() {
  const auto* current = std::get_if<SpecialtySettings>(&state_);
  if (current == nullptr || !(*current)->selectedSpecialty || (*current)->isSaving) co_return false;
  // A copy is needed because current points into state_, which setState replaces below.
  const SpecialtySettings taken = *current;
  if (!specialtyHasChanges(taken)) co_return true;
  SpecialtySettingsFields saving = taken.fields();
  saving.isSaving = true;
  saving.errorMessage = std::nullopt;
  setState(SpecialtySettings(std::move(saving)));

  const MedicalSpecialty chosen = *taken->selectedSpecialty;
  QCoro::Task<Outcome<Unit>> sending = repository_.setSpecialty(chosen);
  const Outcome<Unit> saved = co_await std::move(sending);
  // Starts again from the settings before the save, so a failure keeps both the old saved value
  // and the user's selection, ready for another try.
  SpecialtySettingsFields next = taken.fields();
  next.isSaving = false;
  if (!saved.ok()) {
    logging_.error("Failed to save specialty", kTag,
                   LogDetails{.code = {}, .context = {}, .data = {{"detail", toUtf8(saved.failure().message())}},
                              .error = {}, .stackTrace = {}});
    next.errorMessage = saved.failure().message();
    setState(SpecialtySettings(std::move(next)));
    co_return false;
  }
  logging_.info("Saved specialty " + toUtf8(chosen->wireValue), kTag);
  next.savedSpecialty = chosen;
  next.selectedSpecialty = chosen;
  next.errorMessage = std::nullopt;
  setState(SpecialtySettings(std::move(next)));
  co_return true;
}

}  // namespace app
