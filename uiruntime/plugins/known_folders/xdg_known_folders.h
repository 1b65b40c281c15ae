#pragma once
// The known folders on the XDG base-directory rules, the same rules the
// speech engine follows: application support is XDG_DATA_HOME (default
// ~/.local/share) joined with the application's folder, application config
// XDG_CONFIG_HOME (default ~/.config) joined with it, where Qt's application
// config location lies; the temporary folder is TMPDIR when it is an
// absolute path, else /tmp.
#include <filesystem>

#include "platform/env/environment.h"
#include "platform/env/xdg_dirs.h"
#include "uiruntime/plugins/known_folders/known_folders.h"

namespace uiruntime {

class XdgKnownFolders final : public KnownFolders {
 public:
  // `application_folder` is relative, for example "Ovelin/Ovelin Dareduziv".
  // The environment is read at each call.
  XdgKnownFolders(const platform::env::Environment& environment, std::filesystem::path home,
                  std::filesystem::path application_folder);

  QString application_support() override;
  QString application_config() override;
  QString temporary() override;

 private:
  using BaseFolder = std::filesystem::path (*)(const platform::env::Lookup&, const std::filesystem::path&);
  // The XDG base folder joined with the application's folder, made private.
  QString private_folder(BaseFolder base, const char* what) const;

  const platform::env::Environment& environment_;
  std::filesystem::path home_;
  std::filesystem::path application_folder_;
};

}  // namespace uiruntime
