#pragma once
// The open-file dialog through QFileDialog: the desktop's own dialog where
// the platform offers one (the desktop portal or the toolkit's), Qt's dialog
// otherwise. The dialog is window-modal to the given window. Needs a
// QApplication.
#include <QPointer>
#include <QWindow>

#include "uiruntime/plugins/file_selector/file_selector.h"

namespace uiruntime {

class QtFileSelector final : public FileSelector {
 public:
  explicit QtFileSelector(QWindow* parent_window = nullptr);

  QCoro::Task<std::optional<SelectedFile>> open_file(OpenFileOptions options) override;

 private:
  QPointer<QWindow> parent_window_;
};

}  // namespace uiruntime
