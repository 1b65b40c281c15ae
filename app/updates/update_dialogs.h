#pragma once
// The update dialogs' view models, drawn by qml/UpdateDialog.qml and
// qml/UpdateReadyDialog.qml: the update dialog walking one release through
// the in-app download and install, the ready dialog asking before an
// install or a relaunch, and the one place that opens them (the home
// screen's dialog host reads it). Their texts come from
// update_dialog_content.h.
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/store/records/update_flow_records.h"
#include "app/updates/update_dialog_content.h"

namespace app {

class Scheduler;
class UpdateFlow;

struct UpdateDialogDeps {
  UpdateFlow& flow;
  // Waits the second between a started installer and the quit.
  Scheduler& scheduler;
  // Asks the app to quit (the installer waits for it to exit).
  std::function<void()> requestQuit;
};

class UpdateDialogModel : public QObject {
  Q_OBJECT
  // "info", "downloading", "installing" or "error".
  Q_PROPERTY(QString view READ view NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString versionChip READ versionChip NOTIFY changed)
  Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
  Q_PROPERTY(bool dismissible READ dismissible NOTIFY changed)
  Q_PROPERTY(QString warning READ warning NOTIFY changed)
  Q_PROPERTY(bool hasReleaseNotes READ hasReleaseNotes NOTIFY changed)
  Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY changed)
  Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
  Q_PROPERTY(QString secondaryLabel READ secondaryLabel NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  // The download's fraction, or -1 for an indeterminate bar.
  Q_PROPERTY(double progress READ progress NOTIFY changed)
  Q_PROPERTY(QString progressLeft READ progressLeft NOTIFY changed)
  Q_PROPERTY(QString progressRight READ progressRight NOTIFY changed)

 public:
  // `closed` hears the dialog's result once, when it closes.
  UpdateDialogModel(UpdateInfo info, UpdateDialogDeps deps, std::function<void(bool)> closed,
                    QObject* parent = nullptr);
  ~UpdateDialogModel() override;

  const UpdateDialogContent& content() const { return content_; }
  bool isOpen() const { return open_; }

  QString view() const;
  QString title() const;
  QString versionChip() const;
  QString sizeText() const;
  bool dismissible() const { return content_.dismissible; }
  QString warning() const;
  bool hasReleaseNotes() const { return content_.releaseNotes.has_value(); }
  QString releaseNotes() const;
  QString primaryLabel() const;
  QString secondaryLabel() const;
  QString message() const;
  double progress() const { return content_.progress.value_or(-1.0); }
  QString progressLeft() const;
  QString progressRight() const;

  // "Update Now" and "Retry": the update's run; nothing while it runs.
  Q_INVOKABLE void primary();
  // "Later" and "Close" close with false; "Cancel" also cancels the
  // download.
  Q_INVOKABLE void secondary();
  // The close icon, Escape or a click outside: false, and nothing at all
  // for a critical update.
  Q_INVOKABLE void dismiss();

  // The update's run, for callers that wait for its end.
  QCoro::Task<> runUpdate();

 signals:
  void changed();

 private:
  void show(UpdateDialogView view, std::optional<std::string> error = std::nullopt);
  void close(bool result);

  UpdateInfo info_;
  UpdateDialogDeps deps_;
  std::function<void(bool)> closed_;
  UpdateDialogView view_ = UpdateDialogView::info;
  std::optional<std::string> error_;
  UpdateDialogContent content_;
  int listener_ = 0;
  bool open_ = true;
  bool running_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class UpdateReadyDialogModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString versionChip READ versionChip CONSTANT)
  // The version alone (the shared card writes its own "v").
  Q_PROPERTY(QString version READ version CONSTANT)
  Q_PROPERTY(QString message READ message CONSTANT)
  Q_PROPERTY(QString actionLabel READ actionLabel CONSTANT)

 public:
  UpdateReadyDialogModel(ReadyDialogContent content, std::function<void(bool)> closed, QObject* parent = nullptr);

  const ReadyDialogContent& content() const { return content_; }
  bool isOpen() const { return open_; }
  QString title() const;
  QString versionChip() const;
  QString version() const;
  QString message() const;
  QString actionLabel() const;

  // True for the action, false for "Later" and a dismissal; once.
  Q_INVOKABLE void choose(bool action);

 private:
  ReadyDialogContent content_;
  std::function<void(bool)> closed_;
  bool open_ = true;
};

// The update dialogs the program has open: one at a time, modal. A dialog
// asked for while one is open answers false at once, so a second check
// never stacks a dialog over a download that runs.
class UpdateDialogs : public QObject {
  Q_OBJECT
  // The open dialog's model, or null.
  Q_PROPERTY(QObject* dialog READ dialog NOTIFY dialogChanged)
  // "update", "ready", or empty without a dialog.
  Q_PROPERTY(QString kind READ kind NOTIFY dialogChanged)

 public:
  explicit UpdateDialogs(UpdateDialogDeps deps, QObject* parent = nullptr);
  ~UpdateDialogs() override;

  QObject* dialog() const { return dialog_; }
  QString kind() const;
  UpdateDialogModel* updateDialog() const;
  UpdateReadyDialogModel* readyDialog() const;

  void openUpdateDialog(const UpdateInfo& info, std::function<void(bool)> done = {});
  // A downloaded installer ("Restart & Update") or a staged version
  // ("Relaunch to update").
  void openReadyDialog(ReadyDialogContent content, std::function<void(bool)> done);

  // The host's popup closed from outside (Escape, a click beside it).
  Q_INVOKABLE void dismiss();

 signals:
  void dialogChanged();

 private:
  std::function<void(bool)> closing(std::function<void(bool)> done);
  void show(QObject* model);

  UpdateDialogDeps deps_;
  QObject* dialog_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
