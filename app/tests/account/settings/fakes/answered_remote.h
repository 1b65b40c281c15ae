#pragma once
// The preference push's remote side, answered by the test call by call.
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/account/settings/preferences_repository.h"
#include "app/tests/core/fakes/manual_gate.h"

namespace app::test {

// Each request waits until the test answers it.
class AnsweredRemote final : public PreferencesRemoteDataSource {
 public:
  struct Call {
    PreferencesUpdateRequest request;
    ManualGate gate;
    bool refuse = false;
  };

  QCoro::Task<> updatePreferences(PreferencesUpdateRequest request) override {
    calls.push_back(std::make_unique<Call>());
    Call* call = calls.back().get();
    call->request = std::move(request);
    ManualGate::Awaiter answered = call->gate.wait();
    co_await answered;
    if (call->refuse) throw std::runtime_error("refused");
  }

  void accept(std::size_t index) { calls.at(index)->gate.open(); }
  void refuse(std::size_t index) {
    calls.at(index)->refuse = true;
    calls.at(index)->gate.open();
  }

  std::vector<std::unique_ptr<Call>> calls;
};

}  // namespace app::test
