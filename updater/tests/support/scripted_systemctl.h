#pragma once
// systemctl as a test scripts it: each command's exit status, and the
// commands in the order they came.
#include <map>
#include <string>
#include <vector>

#include "updater/service/service_control.h"

namespace ovelin::updater::testing {

struct ScriptedSystemctl final : ServiceControlManager {
  std::map<std::string, int> status;
  std::vector<std::string> calls;
  int Systemctl(const std::vector<std::string>& arguments) override {
    std::string line;
    for (const auto& a : arguments) line += (line.empty() ? "" : " ") + a;
    calls.push_back(line);
    return status.count(arguments[0]) ? status[arguments[0]] : 0;
  }
};

}  // namespace ovelin::updater::testing
