#pragma once
// The desktop's open-file dialog. The task completes when the user has
// chosen a file or cancelled; it throws PluginError when no dialog can be
// shown.
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace uiruntime {

struct FileTypeGroup {
  QString label;
  // Without the dot ("txt"); no extensions accepts every file.
  QStringList extensions;

  bool operator==(const FileTypeGroup&) const = default;
};

struct OpenFileOptions {
  // Offered in this order; empty accepts every file.
  std::vector<FileTypeGroup> accepted;
  QString initial_directory;
  QString confirm_button_text;
};

struct SelectedFile {
  QString path;
  // The file name without its folder.
  QString name;

  bool operator==(const SelectedFile&) const = default;
};

class FileSelector {
 public:
  virtual ~FileSelector() = default;

  // Nothing when the user cancels.
  virtual QCoro::Task<std::optional<SelectedFile>> open_file(OpenFileOptions options) = 0;
};

// The dialog's filter text of one group: "Text files (*.txt)".
QString name_filter(const FileTypeGroup& group);

}  // namespace uiruntime
