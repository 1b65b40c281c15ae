#include "app/store/db/app_logger.h"

#include "base/failure.h"
#include "base/log.h"

namespace app {

std::string errorText(const std::exception_ptr& error) { return error ? base::failure_message(error) : std::string(); }

namespace {

base::log::Logger loggerFor(std::string_view tag) { return base::log::Logger("app." + std::string(tag)); }

}  // namespace

void BaseAppLogger::debug(std::string_view message, std::string_view tag) { loggerFor(tag).debug("{}", message); }

void BaseAppLogger::info(std::string_view message, std::string_view tag) { loggerFor(tag).info("{}", message); }

void BaseAppLogger::warning(std::string_view message, std::string_view tag, std::optional<std::string_view> code,
                            std::exception_ptr) {
  if (code) loggerFor(tag).warning("{} [{}]", message, *code);
  else loggerFor(tag).warning("{}", message);
}

void BaseAppLogger::error(std::string_view message, std::string_view tag, std::string_view code,
                          const LogData& data, std::exception_ptr) {
  std::string context;
  for (const auto& [key, value] : data) {
    context += context.empty() ? "" : ", ";
    context += key + "=" + value;
  }
  loggerFor(tag).error("{} [{}] {{{}}}", message, code, context);
}

}  // namespace app
