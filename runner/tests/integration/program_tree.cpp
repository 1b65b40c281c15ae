#include "runner/tests/integration/program_tree.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

#include <cstdio>

#include "runner/tests/integration/test_desktop.h"

namespace runner::testing {

std::vector<Shown> visibleTree(std::int64_t pid) {
  QProcess reader;
  reader.start(QStringLiteral(RUNNER_ACCESSIBLE_TEXT_READER), {QString::number(pid), QStringLiteral("--visible")});
  std::vector<Shown> found;
  if (!reader.waitForFinished(static_cast<int>(kDesktopDeadline.count())) || reader.exitCode() != 0) return found;
  for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> parts = line.split('\t');
    if (parts.size() < 3) continue;
    const QList<QByteArray> box = parts[1].split(' ');
    if (box.size() != 4) continue;
    found.push_back({parts[0].toStdString(), QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt()),
                     parts.mid(2).join('\t').toStdString()});
  }
  return found;
}

void printTree(const std::vector<Shown>& tree) {
  for (const Shown& shown : tree) {
    std::fprintf(stderr, "  %s [%d %d %d %d] %s\n", shown.role.c_str(), shown.box.x(), shown.box.y(), shown.box.width(),
                 shown.box.height(), shown.name.c_str());
  }
}

std::optional<Shown> named(const std::vector<Shown>& tree, const std::string& name) {
  for (const Shown& shown : tree) {
    if (shown.name == name && !shown.box.isEmpty()) return shown;
  }
  return std::nullopt;
}

}  // namespace runner::testing
