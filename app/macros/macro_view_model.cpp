#include "app/macros/macro_view_model.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"

namespace app {
namespace {

constexpr std::string_view kTag = "MacroViewModel";

// The failure's message goes as the record's error.
void logFailure(LoggingService& logging, std::string_view message, const Failure& failure) {
  logging.error(message, kTag,
                LogDetails{.code = {}, .context = {}, .data = {},
                           .error = std::make_exception_ptr(std::runtime_error(toUtf8(failure.message()))),
                           .stackTrace = {}});
}

}  // namespace

void MacroViewModel::publish(std::vector<Macro> macros) {
  state_.macros = std::move(macros);
  state_.error.reset();
  state_.retrying = false;
  listeners_.notify();
}

void MacroViewModel::publishError(FailurePtr failure) {
  state_.error = std::move(failure);
  state_.retrying = false;
  listeners_.notify();
}

QCoro::Task<Outcome<std::vector<Macro>>> MacroViewModel::loadCacheFirst() {
  logging_.info("Loading macros (cache-first strategy)", kTag);
  const std::uint64_t ticket = startLoad();
  const Outcome<std::vector<Macro>> cached = co_await repository_.getCachedMacros();
  const std::vector<Macro> list = cached.ok() ? cached.value() : std::vector<Macro>();
  const bool usable = !list.empty() && std::any_of(list.begin(), list.end(), [](const Macro& m) { return m->linkLevel.has_value(); }) &&
                      std::any_of(list.begin(), list.end(), [](const Macro& m) { return m->triggerType.has_value(); });
  if (!usable) {
    logging_.info("No cached macros, fetching from API...", kTag);
    Outcome<std::vector<Macro>> fetched = co_await repository_.getMacros();
    if (newest(ticket)) {
      if (fetched.ok()) publish(fetched.value());
      else publishError(fetched.failurePtr());
    }
    co_return fetched;
  }
  logging_.info("Loaded " + std::to_string(list.size()) + " macros from cache, refreshing from API...", kTag);
  if (newest(ticket)) publish(list);
  tasks_.spawn([this] { return refreshInBackground(); });
  co_return list;
}

QCoro::Task<> MacroViewModel::refreshInBackground() {
  const std::uint64_t ticket = startLoad();
  const Outcome<std::vector<Macro>> fetched = co_await repository_.getMacros();
  if (!fetched.ok()) {
    logging_.warning("Background refresh failed, keeping the cached macros: " + toUtf8(fetched.failure().message()),
                     kTag, LogDetails{});
    co_return;
  }
  logging_.info("Background refresh complete: " + std::to_string(fetched.value().size()) + " macros", kTag);
  if (newest(ticket)) publish(fetched.value());
}

QCoro::Task<> MacroViewModel::reloadAfterMutation() {
  const std::uint64_t ticket = startLoad();
  const Outcome<std::vector<Macro>> fetched = co_await repository_.getMacros();
  if (!fetched.ok()) {
    logging_.warning("Post-mutation reload failed: " + toUtf8(fetched.failure().message()), kTag, LogDetails{});
    if (newest(ticket)) publishError(fetched.failurePtr());
    co_return;
  }
  if (newest(ticket)) publish(fetched.value());
}

QCoro::Task<> MacroViewModel::retry() {
  const std::uint64_t ticket = startLoad();
  state_.retrying = true;
  listeners_.notify();
  const Outcome<std::vector<Macro>> fetched = co_await repository_.getMacros();
  if (!newest(ticket)) co_return;
  if (fetched.ok()) publish(fetched.value());
  else publishError(fetched.failurePtr());
}

void MacroViewModel::reset() {
  startLoad();
  state_ = MacroListState();
  selectedMacroId.reset();
  listeners_.notify();
}

void MacroViewModel::retryDetached() {
  tasks_.spawn([this] { return retry(); });
}

std::optional<Macro> MacroViewModel::findById(std::int64_t id) const {
  if (!state_.macros) return std::nullopt;
  for (const Macro& m : *state_.macros) {
    if (m->id == id) return m;
  }
  return std::nullopt;
}

QCoro::Task<std::optional<ConvertedMacro>> MacroViewModel::convertTextToMacro(Text text, OnError onError) {
  logging_.info("Converting text to macro", kTag);
  const Outcome<ConvertedMacro> converted = co_await repository_.convertTextToMacro(text);
  if (!converted.ok()) {
    logFailure(logging_, "Failed to convert text to macro", converted.failure());
    if (onError) onError(converted.failure());
    co_return std::nullopt;
  }
  co_return converted.value();
}

QCoro::Task<bool> MacroViewModel::createMacro(Text trigger, std::optional<JsonMap> placeholders, Text text,
                                              Text textType, OnError onError) {
  logging_.info("Creating macro: " + toUtf8(trigger), kTag);
  const Outcome<CreateMacroResult> created =
      co_await repository_.createMacro(trigger, trigger, placeholders, text, textType);
  if (!created.ok()) {
    logFailure(logging_, "Failed to create macro", created.failure());
    if (onError) onError(created.failure());
    co_return false;
  }
  logging_.info("Created macro with id: " + std::to_string(created.value()->macroId), kTag);
  co_await reloadAfterMutation();
  co_return true;
}

QCoro::Task<bool> MacroViewModel::updateMacro(Text trigger, std::int64_t macroId, Text currentName, OnError onError,
                                              std::optional<JsonMap> placeholders, Text text, Text textType) {
  logging_.info("Updating macro: " + std::to_string(macroId), kTag);
  const Outcome<Unit> updated = co_await repository_.updateMacro(trigger, macroId, currentName,
                                                                 placeholders, text,
                                                                 textType);
  if (!updated.ok()) {
    logFailure(logging_, "Failed to update macro", updated.failure());
    if (onError) onError(updated.failure());
    co_return false;
  }
  logging_.info("Updated macro with id: " + std::to_string(macroId), kTag);
  co_await reloadAfterMutation();
  co_return true;
}

QCoro::Task<bool> MacroViewModel::deleteMacro(std::int64_t linkId, OnError onError) {
  logging_.info("Deleting macro with linkId: " + std::to_string(linkId), kTag);
  const Outcome<Unit> deleted = co_await repository_.deleteMacro(linkId);
  if (!deleted.ok()) {
    logFailure(logging_, "Failed to delete macro", deleted.failure());
    if (onError) onError(deleted.failure());
    co_return false;
  }
  logging_.info("Deleted macro with linkId: " + std::to_string(linkId), kTag);
  if (selectedMacroId && state_.macros) {
    const bool selectedWent = std::any_of(state_.macros->begin(), state_.macros->end(), [&](const Macro& m) {
      return m->id == *selectedMacroId && m->linkId == linkId;
    });
    if (selectedWent) selectedMacroId.reset();
  }
  co_await reloadAfterMutation();
  co_return true;
}

QCoro::Task<std::optional<std::int64_t>> MacroViewModel::createDareduzivCopy(Text trigger, std::int64_t macroId,
                                                                             OnError onError,
                                                                             std::optional<JsonMap> placeholders,
                                                                             Text text, Text textType) {
  logging_.info("Creating Dareduziv copy of macro: " + std::to_string(macroId), kTag);
  const Outcome<std::int64_t> copied = co_await repository_.createDareduzivCopy(
      trigger, macroId, placeholders, text, textType);
  if (!copied.ok()) {
    logFailure(logging_, "Failed to create Dareduziv copy", copied.failure());
    if (onError) onError(copied.failure());
    co_return std::nullopt;
  }
  logging_.info("Created Dareduziv macro " + std::to_string(copied.value()) + " from macro " + std::to_string(macroId),
                kTag);
  co_await reloadAfterMutation();
  co_return copied.value();
}

}  // namespace app
