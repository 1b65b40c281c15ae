/*
 * Passes the program and its arguments to QProcess as a separate list, so no shell splits or
 * expands them.
 */
#include "app/updates/process_starter.h"

#include <QProcess>
#include <QStringList>

namespace app {

bool SystemProcessStarter::startDetached(const std::string& program, const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& argument : arguments) list << QString::fromStdString(argument);
  return QProcess::startDetached(QString::fromStdString(program), list);
}

}  // namespace app
