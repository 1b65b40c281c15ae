#include "app/core/preferences/local_preferences.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <stdexcept>
#include <system_error>

namespace app {

namespace {

QString qtPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

FileLocalPreferences::FileLocalPreferences(std::filesystem::path file) : file_(std::move(file)) {
  if (file_.empty()) return;
  QFile in(qtPath(file_));
  if (!in.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = in.readAll();
  base::JsonParseError error;
  const base::Json parsed = base::parse_outside_json(std::string_view(bytes.constData(), bytes.size()), error);
  if (!parsed.is_object()) return;
  for (auto it = parsed.begin(); it != parsed.end(); ++it) values_.emplace(it.key(), it.value());
}

std::vector<std::string> FileLocalPreferences::keys() const {
  std::vector<std::string> out;
  for (const auto& entry : values_) out.push_back(entry.first);
  return out;
}

std::optional<base::Json> FileLocalPreferences::read(std::string_view key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void FileLocalPreferences::write(std::string_view key, base::Json value) {
  auto next = values_;
  next.insert_or_assign(std::string(key), std::move(value));
  save(next);
  values_ = std::move(next);
}

void FileLocalPreferences::remove(std::string_view key) {
  const auto found = values_.find(key);
  if (found == values_.end()) return;
  auto next = values_;
  next.erase(std::string(key));
  save(next);
  values_ = std::move(next);
}

void FileLocalPreferences::save(const std::map<std::string, base::Json, std::less<>>& values) const {
  if (file_.empty()) return;
  base::Json object = base::Json::object();
  for (const auto& [key, value] : values) object[key] = value;
  const std::string text = object.dump();
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  QSaveFile out(qtPath(file_));
  if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot open " + file_.string());
  // The user's alone, whatever the umask or an earlier file's mode: the
  // replacement takes the mode of the file written here.
  if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    throw std::runtime_error("cannot make " + file_.string() + " private");
  }
  if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
    throw std::runtime_error("cannot write " + file_.string());
  if (!out.commit()) throw std::runtime_error("cannot replace " + file_.string());
}

PreferencesFile takeOverPreviousPreferences(const std::filesystem::path& previous, const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (previous.empty() || fs::exists(file, ec) || !fs::is_regular_file(previous, ec)) return {.file = file, .failure = {}};
  fs::create_directories(file.parent_path(), ec);
  fs::rename(previous, file, ec);
  if (!ec) return {.file = file, .failure = {}};
  // Another file system: a copy, then the earlier file goes.
  const std::string renameFailure = ec.message();
  if (fs::copy_file(previous, file, ec) && fs::remove(previous, ec)) return {.file = file, .failure = {}};
  const std::string copyFailure = ec.message();
  std::error_code ignored;
  if (!fs::exists(previous, ignored)) return {.file = file, .failure = {}};
  // The earlier file stays the one in use; a copy that was made goes, so
  // that the next start tries again.
  fs::remove(file, ignored);
  return {.file = previous,
          .failure = "cannot move " + previous.string() + " to " + file.string() + ": " + renameFailure + "; " +
                     copyFailure};
}

}  // namespace app
