#pragma once
// What the session benchmarks share: a logger that writes nothing, and the
// check that the engine link's last frame is of one type.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/store/db/app_logger.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "base/json.h"

namespace bench {

class QuietLogger final : public app::AppLogger {
 public:
  void debug(std::string_view, std::string_view) override {}
  void info(std::string_view, std::string_view) override {}
  void warning(std::string_view, std::string_view, std::optional<std::string_view>, std::exception_ptr) override {}
  void error(std::string_view, std::string_view, std::string_view, const app::LogData&, std::exception_ptr) override {}
};

inline bool lastFrameIs(const app::test::FakeSocketState& socket, const std::string& type) {
  return !socket.sent.empty() && base::Json::parse(socket.sent.back()).value("type", "") == type;
}

}  // namespace bench
