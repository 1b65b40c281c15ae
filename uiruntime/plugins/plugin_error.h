#pragma once
// The one failure a plug-in reports. Callers catch it (or std::exception)
// where the module's code says "when the call throws"; its text is what the
// module puts after its own message.
#include <stdexcept>
#include <string>

#include <QString>

namespace uiruntime {

class PluginError : public std::runtime_error {
 public:
  explicit PluginError(const QString& message) : std::runtime_error(message.toStdString()) {}
  explicit PluginError(const std::string& message) : std::runtime_error(message) {}
  explicit PluginError(const char* message) : std::runtime_error(message) {}

  QString message() const { return QString::fromStdString(what()); }
};

}  // namespace uiruntime
