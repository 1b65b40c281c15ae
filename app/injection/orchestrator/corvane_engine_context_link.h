#pragma once
// The engine side of the caret report and the tail sync: both go to the
// running engine as requests of its UI link, their replies awaited at most
// as long as the caller allows.
#include "app/engine_link/corvane_client.h"
#include "app/injection/transcript/engine_context_report.h"

namespace app {

class CorvaneEngineContextLink final : public EngineContextLink {
 public:
  explicit CorvaneEngineContextLink(CorvaneClient& client) : client_(client) {}

  QCoro::Task<Outcome<Unit>> sendCaretContext(CaretContextReport report, std::chrono::milliseconds timeout) override;
  QCoro::Task<Outcome<Unit>> syncTail(Text tailText, std::chrono::milliseconds timeout) override;

 private:
  CorvaneClient& client_;
};

}  // namespace app
