#include "runner/window/desktop_identity.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include <vector>

#include "base/ascii.h"
#include "platform/instance/update_in_progress.h"
#include "updater/layout/desktop_entry.h"

namespace runner {

std::string BuildAppUserModelId(std::string_view program_id) {
  constexpr std::size_t kMaxLength = 128;
  std::string id = "Ovelin.";
  for (char c : program_id) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_';
    if (kept) id += c;
  }
  if (id.size() > kMaxLength) id.resize(kMaxLength);
  return id;
}

void ApplyProcessAppUserModelId(std::string_view program_id) {
  QGuiApplication::setDesktopFileName(QString::fromStdString(BuildAppUserModelId(program_id)));
}

std::string StableLauncherPath(std::string_view program_path) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= program_path.size(); ++i) {
    if (i == program_path.size() || program_path[i] == '/' || program_path[i] == '\\') {
      parts.push_back(program_path.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  const std::size_t n = parts.size();
  if (n < 4 || parts[n - 1].empty() || !platform::IsVersionText(parts[n - 2]) ||
      !base::equals_ascii_ignoring_case(parts[n - 3], "app")) {
    return std::string(program_path);
  }
  std::string stable;
  for (std::size_t i = 0; i + 3 < n; ++i) {
    stable += parts[i];
    stable += '/';
  }
  stable += parts[n - 1];
  return stable;
}

DesktopEntryUpdate ApplyWindowAppUserModelProperties(std::string_view program_path,
                                                     const std::filesystem::path& applications_folder,
                                                     std::string* error) {
  const std::string launcher = StableLauncherPath(program_path);
  if (launcher == program_path) return DesktopEntryUpdate::notInstalled;
  const QString folder = QString::fromStdString(applications_folder.string());
  const QString entry_path =
      folder + '/' + QString::fromUtf8(ovelin::updater::kDesktopFileId.data(),
                                       static_cast<qsizetype>(ovelin::updater::kDesktopFileId.size())) +
      QStringLiteral(".desktop");
  const std::string wanted_exec = ovelin::updater::QuoteDesktopExecArgument(launcher);
  QFile existing(entry_path);
  if (existing.open(QIODevice::ReadOnly)) {
    // An entry is a few hundred bytes; more is not ours to parse whole.
    const QByteArray text = existing.read(64 * 1024);
    const auto exec = ovelin::updater::DesktopEntryExecValue(std::string_view(text.constData(), text.size()));
    if (exec && *exec == wanted_exec) return DesktopEntryUpdate::alreadyCurrent;
  }
  auto fail = [error](const QString& what) {
    if (error) *error = what.toStdString();
    return DesktopEntryUpdate::failed;
  };
  if (ovelin::updater::HasControlCharacter(launcher)) return fail(QStringLiteral("control character in the path"));
  if (!QDir().mkpath(folder)) return fail(QStringLiteral("cannot make ") + folder);
  QSaveFile file(entry_path);
  const std::string text = ovelin::updater::DesktopEntryText(launcher);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
      !file.commit()) {
    return fail(entry_path + QStringLiteral(": ") + file.errorString());
  }
  return DesktopEntryUpdate::written;
}

std::filesystem::path UserApplicationsFolder() {
  const QString data_home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return std::filesystem::path(data_home.toStdString()) / "applications";
}

}  // namespace runner
