#include "app/macros/macro_repository.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/macros/macro_facts.h"
#include "base/unicode.h"

namespace app {
namespace {

constexpr std::string_view kTag = "MacroRepository";

[[noreturn]] void unreadable(const DecodeFailure& failure) {
  throw std::runtime_error("Unreadable reply: " + failure.message());
}

FailurePtr notAuthenticated() { return makeFailure<UnknownFailure>("User not authenticated"); }

}  // namespace

MacroConfig macroConfigFor(Environment environment) {
  switch (environment) {
    case Environment::production:
      return MacroConfig{.templateId = 202263};
    case Environment::local:
      return MacroConfig{.templateId = 1};
    case Environment::staging:
      break;
  }
  return MacroConfig{.templateId = 24838};
}

std::optional<MacroConfig> MacroRepository::config() {
  if (!accountId_()) {
    logging_.warning("Cannot create MacroConfig: user not authenticated", kTag, LogDetails{});
    return std::nullopt;
  }
  return macroConfigFor(environment_);
}

std::vector<Macro> MacroRepository::flattenSections(const base::Json& reply, std::size_t& total,
                                                    std::size_t& sections) {
  if (!reply.is_object()) throw std::runtime_error("Unreadable reply: not a JSON object");
  std::vector<Macro> macros;
  std::set<std::int64_t> seen;
  total = 0;
  sections = reply.size();
  for (const auto& [section, list] : reply.items()) {
    if (!list.is_array()) throw std::runtime_error("Unreadable reply: section \"" + section + "\" is not a list");
    for (const base::Json& item : list) {
      Decoded<MacroDto> dto = MacroDto::fromJson(item);
      if (!dto) unreadable(dto.failure());
      ++total;
      if (!seen.insert(dto.value().macroId).second) continue;
      macros.push_back(dto.value().toMacro());
    }
  }
  return macros;
}

QCoro::Task<Outcome<std::vector<Macro>>> MacroRepository::getMacros() {
  logging_.info("Fetching macros", kTag);
  MacroRemote* remote = &remote_;
  LoggingService* logging = &logging_;
  const DeferredTask<std::vector<Macro>> fetch = runner_.run<std::vector<Macro>>(
              [remote, logging]() -> QCoro::Task<std::vector<Macro>> {
                const base::Json reply = co_await remote->getMacrosBySection();
                std::size_t total = 0;
                std::size_t sections = 0;
                std::vector<Macro> macros = flattenSections(reply, total, sections);
                logging->info("Fetched " + std::to_string(macros.size()) + " unique macros from API (" +
                                  std::to_string(total) + " total across " + std::to_string(sections) +
                                  " sections)",
                              kTag);
                co_return macros;
              },
              std::string("getMacros"));
  const Outcome<std::vector<Macro>> fetched = co_await fetch.run();
  if (!fetched.ok()) co_return fetched.failurePtr();
  const std::vector<Macro>& macros = fetched.value();
  const bool noStatuses = std::none_of(macros.begin(), macros.end(),
                                       [](const Macro& m) { return m->dareduzivStatus.has_value(); });
  std::vector<Macro> resolved = noStatuses ? resolveLocalStatuses(macros, false) : resolveServerStatuses(macros);
  std::vector<Macro> usable = withoutOffDuplicates(resolved);
  const Outcome<Unit> cached = co_await local_.cacheMacros(usable);
  if (!cached.ok()) co_return cached.failurePtr();
  co_return resolved;
}

QCoro::Task<Outcome<std::vector<Macro>>> MacroRepository::getCachedMacros() {
  const Outcome<std::vector<Macro>> cached = co_await local_.getCachedMacros();
  if (!cached.ok()) co_return cached.failurePtr();
  co_return resolveLocalStatuses(cached.value(), true);
}

QCoro::Task<Outcome<CreateMacroResult>> MacroRepository::createMacro(const Text& examName, const Text& name,
                                                                    const std::optional<JsonMap>& placeholders,
                                                                    const Text& text, const Text& textType) {
  logging_.info("Creating macro: " + toUtf8(name), kTag);
  const std::optional<MacroConfig> cfg = config();
  if (!cfg) co_return notAuthenticated();
  const CreateMacroRequest request{.templateId = cfg->templateId, .text = text,
                                   .placeholderDetails = placeholders.value_or(JsonMap()), .name = name,
                                   .examName = examName, .tarvikAccountId = std::nullopt, .textType = textType};
  MacroRemote* remote = &remote_;
  const DeferredTask<CreateMacroResult> call = runner_.run<CreateMacroResult>(
          [remote, request]() -> QCoro::Task<CreateMacroResult> {
            const base::Json json = co_await remote->createAndLinkMacro(request);
            Decoded<CreateMacroResult> reply = createMacroResponseFromJson(json);
            if (!reply) unreadable(reply.failure());
            co_return reply.value();
          },
          std::string("createMacro"));
  co_return co_await call.run();
}

QCoro::Task<Outcome<Unit>> MacroRepository::updateMacro(const Text& audioTrigger, std::int64_t macroId,
                                                        const Text& macroName,
                                                        const std::optional<JsonMap>& placeholders,
                                                        const Text& text, const Text& textType) {
  logging_.info("Updating macro: " + std::to_string(macroId), kTag);
  if (!config()) co_return notAuthenticated();
  UpdateMacroRequest request;
  request.name = macroName;
  request.text = text;
  request.placeholderDetails = placeholders;
  request.examName = audioTrigger;
  request.textType = textType;
  MacroRemote* remote = &remote_;
  const DeferredTask<Unit> call = runner_.run<Unit>(
                                     [remote, macroId, request]() -> QCoro::Task<Unit> {
                                       co_await remote->updateMacro(macroId, request);
                                       co_return Unit{};
                                     },
                                     std::string("updateMacro"));
  const Outcome<Unit> done = co_await call.run();
  if (done.ok()) logging_.info("Updated macro with id: " + std::to_string(macroId), kTag);
  co_return done;
}

QCoro::Task<Outcome<Unit>> MacroRepository::deleteMacro(std::int64_t linkId) {
  logging_.info("Deleting macro with linkId: " + std::to_string(linkId), kTag);
  if (!config()) co_return notAuthenticated();
  MacroRemote* remote = &remote_;
  const DeferredTask<Unit> call = runner_.run<Unit>(
                                     [remote, linkId]() -> QCoro::Task<Unit> {
                                       co_await remote->deleteMacroTemplateAccount(linkId);
                                       co_return Unit{};
                                     },
                                     std::string("deleteMacro"));
  const Outcome<Unit> done = co_await call.run();
  if (done.ok()) logging_.info("Deleted macro with linkId: " + std::to_string(linkId), kTag);
  co_return done;
}

QCoro::Task<Outcome<std::int64_t>> MacroRepository::createDareduzivCopy(const Text& audioTrigger,
                                                                       std::int64_t macroId,
                                                                       const std::optional<JsonMap>& placeholders,
                                                                       const Text& text, const Text& textType) {
  logging_.info("Creating Dareduziv copy of macro: " + std::to_string(macroId), kTag);
  if (!config()) co_return notAuthenticated();
  const DareduzivCopyRequest request{.audioTrigger = Text(base::unicode::strip(audioTrigger)), .text = text,
                                     .textType = textType, .placeholderDetails = placeholders};
  MacroRemote* remote = &remote_;
  const DeferredTask<std::int64_t> call = runner_.run<std::int64_t>(
          [remote, macroId, request]() -> QCoro::Task<std::int64_t> {
            const base::Json json = co_await remote->createDareduzivCopy(macroId, request);
            Decoded<std::int64_t> reply = dareduzivCopyResponseFromJson(json);
            if (!reply) unreadable(reply.failure());
            co_return reply.value();
          },
          std::string("createDareduzivCopy"));
  co_return co_await call.run();
}

QCoro::Task<Outcome<ConvertedMacro>> MacroRepository::convertTextToMacro(const Text& text) {
  logging_.info("Converting text to macro", kTag);
  MacroRemote* remote = &remote_;
  const DeferredTask<ConvertedMacro> call = runner_.run<ConvertedMacro>(
          [remote, text]() -> QCoro::Task<ConvertedMacro> {
            const base::Json json = co_await remote->createMacroBasedOnText(text);
            Decoded<ConvertedMacro> reply = convertTextToMacroResponseFromJson(json);
            if (!reply) unreadable(reply.failure());
            co_return reply.value();
          },
          std::string("convertTextToMacro"));
  co_return co_await call.run();
}

}  // namespace app
