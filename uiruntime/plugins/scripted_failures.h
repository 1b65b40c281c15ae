#pragma once
// What the fakes share: a record of the operations called on them, in order,
// and failures scripted per operation (for the next n calls, or for every
// call until cleared), thrown as PluginError when the operation is entered.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace uiruntime {

class ScriptedFailures {
 public:
  static constexpr int kEveryCall = -1;

  // The next `times` calls of `operation` throw PluginError(message).
  void fail(std::string_view operation, const QString& message, int times = kEveryCall);
  void clear(std::string_view operation);
  void clear_all();

  // Records the call, then throws when a failure is scripted for it.
  void enter(std::string_view operation);

  const std::vector<std::string>& calls() const { return calls_; }
  int count(std::string_view operation) const;
  void forget_calls() { calls_.clear(); }

 private:
  struct Failure {
    QString message;
    int remaining = kEveryCall;
  };

  std::map<std::string, Failure, std::less<>> failures_;
  std::vector<std::string> calls_;
};

}  // namespace uiruntime
