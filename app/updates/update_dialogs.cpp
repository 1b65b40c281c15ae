/*
 * Runs the update dialogs: one object opens a single dialog at a time, and each dialog's model
 * reports its result through a callback that empties the slot again. The update dialog goes from
 * the offer to the download, the install and the request to quit, and a failure on the way leads
 * to a view from which the run can start again. Its model rebuilds its whole content on every
 * change of view and on every change of the flow during a download. Work that may outlive a model
 * or the opener holds a shared flag, which the destructor turns false and which is read before any
 * member.
 */
#include "app/updates/update_dialogs.h"

#include <chrono>

#include "app/core/time/scheduler.h"
#include "app/store/records/text.h"
#include "app/updates/update_flow.h"

namespace app {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }
// An unset text reaches QML as an empty string.
QString qt(const std::optional<std::string>& text) { return text ? qt(*text) : QString(); }

constexpr std::chrono::milliseconds kQuitDelay{1000};

}  // namespace

// The listener captures a bare `this`, so the destructor has to remove it, and the flow must
// outlive the model.
UpdateDialogModel::UpdateDialogModel(UpdateInfo info, UpdateDialogDeps deps, std::function<void(bool)> closed,
                                     QObject* parent)
    : QObject(parent), info_(std::move(info)), deps_(std::move(deps)), closed_(std::move(closed)) {
  content_ = updateDialogContent(info_, view_, deps_.flow.state());
  // The download's bar follows the flow.
  listener_ = deps_.flow.listen([this](const UpdateFlowState&) {
    // Showing the same view again rereads the byte counts. The other views do not depend on the
    // flow, so its changes are ignored there.
    if (view_ == UpdateDialogView::downloading) show(view_);
  });
}

UpdateDialogModel::~UpdateDialogModel() {
  *alive_ = false;
  deps_.flow.unlisten(listener_);
}

QString UpdateDialogModel::view() const {
  switch (view_) {
    case UpdateDialogView::info:
      return QStringLiteral("info");
    case UpdateDialogView::downloading:
      return QStringLiteral("downloading");
    case UpdateDialogView::installing:
      return QStringLiteral("installing");
    case UpdateDialogView::error:
      return QStringLiteral("error");
  }
  return {};
}

QString UpdateDialogModel::title() const { return qt(content_.title); }
QString UpdateDialogModel::versionChip() const { return qt(content_.versionChip); }
QString UpdateDialogModel::sizeText() const { return qt(content_.sizeText); }
QString UpdateDialogModel::warning() const { return qt(content_.warning); }
QString UpdateDialogModel::releaseNotes() const { return qt(content_.releaseNotes); }
QString UpdateDialogModel::primaryLabel() const { return qt(content_.primaryLabel); }
QString UpdateDialogModel::secondaryLabel() const { return qt(content_.secondaryLabel); }
QString UpdateDialogModel::message() const { return qt(content_.message); }
QString UpdateDialogModel::progressLeft() const { return qt(content_.progressLeft); }
QString UpdateDialogModel::progressRight() const { return qt(content_.progressRight); }

// Leaving out the error clears the one from an earlier attempt, so a retry that fails without a
// message gets the general text.
void UpdateDialogModel::show(UpdateDialogView view, std::optional<std::string> error) {
  view_ = view;
  error_ = std::move(error);
  UpdateDialogContent next = updateDialogContent(info_, view_, deps_.flow.state(), error_);
  content_ = std::move(next);
  emit changed();
}

void UpdateDialogModel::close(bool result) {
  if (!open_) return;
  // Marked closed before the callback runs, so a call that comes back in from it does nothing. The
  // callback is moved out first and runs from a local, which also releases what it captured once
  // it returns.
  open_ = false;
  std::function<void(bool)> closed = std::move(closed_);
  if (closed) closed(result);
}

void UpdateDialogModel::primary() {
  // The label is the gate: the offer and the failure have a primary button, while the downloading
  // and installing views have none.
  if (running_ || !content_.primaryLabel) return;
  QCoro::Task<> running = runUpdate();
  running.then([] {});
}

void UpdateDialogModel::secondary() {
  if (!open_ || !content_.secondaryLabel) return;
  // Only "Cancel" touches the flow; "Later" and "Close" just end the dialog.
  if (view_ == UpdateDialogView::downloading) deps_.flow.cancelDownload();
  close(false);
}

void UpdateDialogModel::dismiss() {
  if (!content_.dismissible) return;
  close(false);
}

QCoro::Task<> UpdateDialogModel::runUpdate() {
  if (running_ || !open_) co_return;
  running_ = true;
  // The coroutine keeps its own reference to the flag, because the model can be deleted while a
  // co_await is pending. After each wait `*alive` is tested before `open_`, since reading a member
  // of a deleted model would be undefined.
  const std::shared_ptr<bool> alive = alive_;
  UpdateFlow& flow = deps_.flow;
  show(UpdateDialogView::downloading);
  QCoro::Task<std::optional<std::string>> downloading = flow.download(info_);
  const std::optional<std::string> path = co_await downloading;
  // Closed meanwhile: the flow keeps what was downloaded as its pending
  // update.
  if (!*alive || !open_) co_return;
  if (!path) {
    // Released before the failure is shown, so "Retry" can start a new run.
    running_ = false;
    show(UpdateDialogView::error);
    co_return;
  }
  show(UpdateDialogView::installing);
  QCoro::Task<bool> installing = flow.install(*path, toUtf8(info_->version));
  const bool started = co_await installing;
  if (!*alive || !open_) co_return;
  running_ = false;
  if (!started) {
    // Also an install deferred because a dictation runs.
    show(UpdateDialogView::error, "Failed to launch the installer. Please try again.");
    co_return;
  }
  // Taken again for the wait before the quit, so a second run cannot start the installer twice.
  running_ = true;
  // The quit is asked for 1000 ms later, and only if the dialog still exists and is open by then.
  deps_.scheduler.after(kQuitDelay, [this, alive] {
    if (*alive && open_ && deps_.requestQuit) deps_.requestQuit();
  });
}

UpdateReadyDialogModel::UpdateReadyDialogModel(ReadyDialogContent content, std::function<void(bool)> closed,
                                               QObject* parent)
    : QObject(parent), content_(std::move(content)), closed_(std::move(closed)) {}

QString UpdateReadyDialogModel::title() const { return qt(content_.title); }
QString UpdateReadyDialogModel::versionChip() const { return qt(content_.versionChip); }
// Drops the leading "v" that the content builder put there: "v1.2.0" gives "1.2.0".
QString UpdateReadyDialogModel::version() const { return qt(content_.versionChip).mid(1); }
QString UpdateReadyDialogModel::message() const { return qt(content_.message); }
QString UpdateReadyDialogModel::actionLabel() const { return qt(content_.actionLabel); }

void UpdateReadyDialogModel::choose(bool action) {
  if (!open_) return;
  open_ = false;
  std::function<void(bool)> closed = std::move(closed_);
  if (closed) closed(action);
}

UpdateDialogs::UpdateDialogs(UpdateDialogDeps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {}

// The dialogs are children: deleted with it.
UpdateDialogs::~UpdateDialogs() { *alive_ = false; }

QString UpdateDialogs::kind() const {
  if (updateDialog() != nullptr) return QStringLiteral("update");
  if (readyDialog() != nullptr) return QStringLiteral("ready");
  return {};
}

// qobject_cast gives null for a null pointer as well as for the other dialog's type, so callers
// need no check of their own for an empty slot.
UpdateDialogModel* UpdateDialogs::updateDialog() const { return qobject_cast<UpdateDialogModel*>(dialog_); }
UpdateReadyDialogModel* UpdateDialogs::readyDialog() const { return qobject_cast<UpdateReadyDialogModel*>(dialog_); }

std::function<void(bool)> UpdateDialogs::closing(std::function<void(bool)> done) {
  // A dialog closes once, and only the open one can: it is `dialog_`.
  return [this, alive = alive_, done = std::move(done)](bool result) {
    if (*alive && dialog_ != nullptr) {
      QObject* model = dialog_;
      // The slot is emptied before `done` runs, so `done` can open the next dialog at once instead
      // of being refused. If the opener is already gone, this block is skipped and `done` still
      // hears the result.
      dialog_ = nullptr;
      emit dialogChanged();
      // Its own call may still be running: gone once the event loop
      // turns.
      model->deleteLater();
    }
    if (done) done(result);
  };
}

void UpdateDialogs::show(QObject* model) {
  dialog_ = model;
  emit dialogChanged();
}

void UpdateDialogs::openUpdateDialog(const UpdateInfo& info, std::function<void(bool)> done) {
  // The refused request is answered before this returns, so `done` must cope with being called
  // from inside the open call.
  if (dialog_ != nullptr) {
    if (done) done(false);
    return;
  }
  // Owned here: a closed one waiting for its deletion still goes before
  // the flow it listens to.
  show(new UpdateDialogModel(info, deps_, closing(std::move(done)), this));
}

void UpdateDialogs::openReadyDialog(ReadyDialogContent content, std::function<void(bool)> done) {
  if (dialog_ != nullptr) {
    if (done) done(false);
    return;
  }
  show(new UpdateReadyDialogModel(std::move(content), closing(std::move(done)), this));
}

void UpdateDialogs::dismiss() {
  // Goes through the model instead of clearing the slot, so a critical update can ignore the
  // request and a ready dialog answers false.
  if (UpdateDialogModel* update = updateDialog()) {
    update->dismiss();
  } else if (UpdateReadyDialogModel* ready = readyDialog()) {
    ready->choose(false);
  }
}

}  // namespace app
