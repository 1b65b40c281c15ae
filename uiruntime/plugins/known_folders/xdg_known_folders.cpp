#include "uiruntime/plugins/known_folders/xdg_known_folders.h"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/env/xdg_dirs.h"
#include "platform/files/private_files.h"
#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {
namespace {

// Normalised, without a trailing separator ("/" stays "/").
QString as_qstring(const std::filesystem::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return QString::fromStdString(text);
}

}  // namespace

XdgKnownFolders::XdgKnownFolders(const platform::env::Environment& environment, std::filesystem::path home,
                                 std::filesystem::path application_folder)
    : environment_(environment), home_(std::move(home)), application_folder_(std::move(application_folder)) {}

QString XdgKnownFolders::private_folder(BaseFolder base, const char* what) const {
  const platform::env::Lookup lookup = [this](std::string_view name) { return environment_.get(name); };
  std::filesystem::path folder = base(lookup, home_) / application_folder_;
  if (!folder.is_absolute()) throw PluginError(QString("no %1 folder: the home folder is not absolute").arg(what));
  // The folder holds what the user dictated and signed in with: the
  // machine's other accounts get no access to it.
  try {
    platform::files::make_private_folder(folder);
  } catch (const std::system_error& e) {
    throw PluginError(QString("the %1 folder %2 cannot be created: %3")
                          .arg(what, as_qstring(folder), QString::fromStdString(e.what())));
  }
  return as_qstring(folder);
}

QString XdgKnownFolders::application_support() {
  return private_folder(&platform::env::xdg_data_home, "application support");
}

QString XdgKnownFolders::application_config() {
  return private_folder(&platform::env::xdg_config_home, "application config");
}

QString XdgKnownFolders::temporary() {
  const std::optional<std::string> tmpdir = environment_.get("TMPDIR");
  std::filesystem::path folder = "/tmp";
  if (tmpdir && std::filesystem::path(*tmpdir).is_absolute()) folder = *tmpdir;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    throw PluginError("the temporary folder " + as_qstring(folder) + " does not exist");
  }
  return as_qstring(folder);
}

}  // namespace uiruntime
