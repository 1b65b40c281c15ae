#pragma once
// The user's folders the module keeps files in. Paths are absolute, without
// a trailing separator.
#include <QString>

namespace uiruntime {

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;

  // The module's own per-user folder for application data (its local
  // database, journals), created when missing; only its owner may enter
  // it. Throws PluginError when it cannot be determined or created.
  virtual QString application_support() = 0;
  // The module's own per-user folder for its settings (the preferences
  // file), created when missing; only its owner may enter it, as what it
  // keeps (stored chats among them) is the user's alone. Throws PluginError
  // when it cannot be determined or created.
  virtual QString application_config() = 0;
  // The folder for temporary files (downloads, hand-off files, the crash
  // log). Throws PluginError when it does not exist.
  virtual QString temporary() = 0;
};

}  // namespace uiruntime
