#pragma once
// The module's logger as the store uses it: debug, info, warning with an optional
// code and error (or with a code, a context map and data), error with a
// code, a context map (and data) and the error. A tagged logger binds the tag once.
// Until the shell brings the module's own logger, BaseAppLogger writes
// through base/log ("app.<tag>").
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace app {

// A context map, in the order its keys were given ({"stage": "open"}).
using LogData = std::vector<std::pair<std::string, std::string>>;

// The extra values of a structured message ({"method": "DELETE",
// "status_code": 404}), in the order they were given.
using LogValue = std::variant<std::string, std::int64_t, double, bool>;
using LogValues = std::vector<std::pair<std::string, LogValue>>;

class AppLogger {
 public:
  virtual ~AppLogger() = default;

  virtual void debug(std::string_view message, std::string_view tag) = 0;
  virtual void info(std::string_view message, std::string_view tag) = 0;
  virtual void warning(std::string_view message, std::string_view tag, std::optional<std::string_view> code = {},
                       std::exception_ptr error = {}) = 0;
  // A warning with its code, context and data; a logger that keeps
  // neither context nor data writes the plain coded warning.
  virtual void warning(std::string_view message, std::string_view tag, std::string_view code,
                       [[maybe_unused]] const LogData& context, [[maybe_unused]] const LogValues& data) {
    warning(message, tag, code);
  }
  virtual void error(std::string_view message, std::string_view tag, std::string_view code, const LogData& data,
                     std::exception_ptr error) = 0;
  // An error with its code, context and data; a logger that keeps no data
  // writes the error with its context.
  virtual void error(std::string_view message, std::string_view tag, std::string_view code, const LogData& context,
                     [[maybe_unused]] const LogValues& data, std::exception_ptr error) {
    this->error(message, tag, code, context, std::move(error));
  }
};

class TaggedLogger {
 public:
  TaggedLogger(AppLogger& logger, std::string tag) : logger_(&logger), tag_(std::move(tag)) {}

  void debug(std::string_view message) const { logger_->debug(message, tag_); }
  void info(std::string_view message) const { logger_->info(message, tag_); }
  void warning(std::string_view message, std::optional<std::string_view> code = {},
               std::exception_ptr error = {}) const {
    logger_->warning(message, tag_, code, std::move(error));
  }
  void warning(std::string_view message, std::string_view code, const LogData& context, const LogValues& data) const {
    logger_->warning(message, tag_, code, context, data);
  }
  void error(std::string_view message, std::string_view code, const LogData& data, std::exception_ptr error) const {
    logger_->error(message, tag_, code, data, std::move(error));
  }
  void error(std::string_view message, std::string_view code, const LogData& context, const LogValues& data,
             std::exception_ptr error) const {
    logger_->error(message, tag_, code, context, data, std::move(error));
  }
  AppLogger& logger() const { return *logger_; }

 private:
  AppLogger* logger_;
  std::string tag_;
};

// The text of an error held as an exception_ptr ("" for none).
std::string errorText(const std::exception_ptr& error);

class BaseAppLogger final : public AppLogger {
 public:
  void debug(std::string_view message, std::string_view tag) override;
  void info(std::string_view message, std::string_view tag) override;
  void warning(std::string_view message, std::string_view tag, std::optional<std::string_view> code,
               std::exception_ptr error) override;
  void error(std::string_view message, std::string_view tag, std::string_view code, const LogData& data,
             std::exception_ptr error) override;
};

}  // namespace app
