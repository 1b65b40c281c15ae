#pragma once
// A question dialog that notes each question and gives the scripted answer
// once its gate opens (at once when `hold` is off).
#include <optional>
#include <string>
#include <vector>

#include "app/macros/macro_editor_discard.h"
#include "app/tests/core/fakes/manual_gate.h"

namespace app::test {

class ScriptedConfirmDialog final : public ConfirmDialog {
 public:
  QCoro::Task<std::optional<std::string>> ask(std::string title, std::string text,
                                              std::vector<std::string> actions) override {
    asked.push_back(title + " | " + text);
    this->actions = actions;
    if (hold) co_await gate.wait();
    co_return answer;
  }
  std::optional<std::string> answer;
  bool hold = true;
  std::vector<std::string> asked;
  std::vector<std::string> actions;
  ManualGate gate;
};

}  // namespace app::test
