#pragma once
// The module's key-value preferences, loaded once and kept in memory: each
// key holds one JSON value. The program's form keeps them in one file,
// "preferences.json" in the app's config folder, replaced whole on every write
// (QSaveFile), so that a crash mid-write leaves the previous file, and
// readable by its owner alone. A file that cannot be read or does not hold
// a JSON object starts empty.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace app {

class LocalPreferences {
 public:
  virtual ~LocalPreferences() = default;
  // The stored value, none when the key is absent.
  virtual std::optional<base::Json> read(std::string_view key) const = 0;
  // Throws when the value could not be kept.
  virtual void write(std::string_view key, base::Json value) = 0;
  virtual void remove(std::string_view key) = 0;
  // Every stored key, in order.
  virtual std::vector<std::string> keys() const = 0;
};

class FileLocalPreferences final : public LocalPreferences {
 public:
  inline static constexpr std::string_view kFileName = "preferences.json";

  // An empty path keeps the values in memory only.
  explicit FileLocalPreferences(std::filesystem::path file);

  std::optional<base::Json> read(std::string_view key) const override;
  void write(std::string_view key, base::Json value) override;
  void remove(std::string_view key) override;
  std::vector<std::string> keys() const override;

 private:
  void save(const std::map<std::string, base::Json, std::less<>>& values) const;

  std::filesystem::path file_;
  std::map<std::string, base::Json, std::less<>> values_;
};

// Where the preferences are kept after an earlier version's file at
// `previous` (in the app's data folder) is taken over to `file`: when only
// `previous` exists it is moved (renamed, or copied and removed where the
// two lie on different file systems). A file that cannot be moved stays
// where it is and is used from there, with the reason in `failure`: no
// preference is lost either way.
struct PreferencesFile {
  std::filesystem::path file;
  std::string failure;
};
PreferencesFile takeOverPreviousPreferences(const std::filesystem::path& previous, const std::filesystem::path& file);

}  // namespace app
