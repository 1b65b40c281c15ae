#pragma once
// Starts a program detached from the app (not waited for, no terminal): the
// updater's user-session runs, the setup program and the launcher.
#include <string>
#include <vector>

namespace app {

class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  // False when the program could not be started.
  virtual bool startDetached(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

class SystemProcessStarter final : public ProcessStarter {
 public:
  bool startDetached(const std::string& program, const std::vector<std::string>& arguments) override;
};

}  // namespace app
