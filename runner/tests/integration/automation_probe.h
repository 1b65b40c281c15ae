#pragma once
// The desktop program itself, started with the automation probe module in
// place of the user-interface module, so that a test calls
// "com.ovelin/ui_automation" from the module's side of the real program, as
// the module does, and sees the calls the program sends to the module.
#include <QLocalServer>
#include <QLocalSocket>
#include <QJsonValue>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/tests/integration/host_program.h"
#include "uiruntime/channel/method_result.h"

namespace runner::testing {

class AutomationProbe {
 public:
  AutomationProbe();
  // `program` in place of the desktop program (a build of it with other
  // parts), with `environment` added to the program's.
  AutomationProbe(const QString& program, const QProcessEnvironment& environment);
  ~AutomationProbe();
  AutomationProbe(const AutomationProbe&) = delete;
  AutomationProbe& operator=(const AutomationProbe&) = delete;

  // The program started and its module connected.
  bool waitConnected();
  // One call from the module's side; nullopt when it got no answer.
  std::optional<uiruntime::MethodResult> call(const std::string& method, uiruntime::ChannelValue argument = {});
  // The same on the probe channel.
  std::optional<uiruntime::MethodResult> probeCall(const std::string& method, uiruntime::ChannelValue argument = {});
  // The methods the program called on the module, in order.
  const std::vector<std::string>& events() const { return events_; }
  HostProgram* program() { return program_.get(); }
  const std::string& problem() const { return problem_; }
  // The arguments of each call in events(), as JSON.
  const std::vector<QJsonValue>& eventArguments() const { return event_arguments_; }

 private:
  void read();
  std::optional<uiruntime::MethodResult> callOn(const char* channel, const std::string& method,
                                                uiruntime::ChannelValue argument);

  UserFolders folders_;
  QTemporaryDir install_;
  QLocalServer server_;
  QLocalSocket* socket_ = nullptr;
  std::unique_ptr<HostProgram> program_;
  QByteArray pending_;
  int next_id_ = 1;
  std::map<int, std::optional<uiruntime::MethodResult>> replies_;
  std::vector<std::string> events_;
  std::string problem_;
  std::vector<QJsonValue> event_arguments_;
};

}  // namespace runner::testing
