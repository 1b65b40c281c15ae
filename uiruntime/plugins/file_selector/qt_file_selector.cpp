/*
 * Turns the options into a QFileDialog, opens it without blocking and suspends the coroutine until
 * the dialog's finished signal; the result code then decides between a cancel and the first
 * selected path.
 */
#include "uiruntime/plugins/file_selector/qt_file_selector.h"

#include <memory>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <qcoro/qcorosignal.h>

#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {
namespace {

// Leaves the deletion to the event loop, because the coroutine may resume inside the dialog's own
// finished signal, where deleting at once would destroy an object that is still emitting.
struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

QtFileSelector::QtFileSelector(QWindow* parent_window) : parent_window_(parent_window) {}

QCoro::Task<std::optional<SelectedFile>> QtFileSelector::open_file(OpenFileOptions options) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    throw PluginError("file selection needs a widget application");
  }
  std::unique_ptr<QFileDialog, DeleteLater> dialog(new QFileDialog());
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  if (!options.initial_directory.isEmpty()) dialog->setDirectory(options.initial_directory);
  if (!options.confirm_button_text.isEmpty()) dialog->setLabelText(QFileDialog::Accept, options.confirm_button_text);
  QStringList filters;
  for (const FileTypeGroup& group : options.accepted) filters << name_filter(group);
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  if (parent_window_) {
    // winId() forces the native window into being; before that windowHandle() can be null, and the
    // transient parent could not be set.
    dialog->winId();
    if (QWindow* handle = dialog->windowHandle()) handle->setTransientParent(parent_window_);
    dialog->setWindowModality(Qt::WindowModal);
  }
  dialog->open();
  const int result = co_await qCoro(dialog.get(), &QDialog::finished);
  if (result != QDialog::Accepted) co_return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) co_return std::nullopt;
  co_return SelectedFile{chosen.front(), QFileInfo(chosen.front()).fileName()};
}

}  // namespace uiruntime
