#pragma once
// The history search dialog's reading of its search view model, which it
// owns: made when the dialog opens (its bootstrap indexes the history
// loaded then) and gone with it. The body shown, the hits as rows, and the
// searches: each change of the field's text waits 220 ms for the next one,
// then the trimmed text is searched. Errors of the searches go to the error
// snackbar while the dialog is shown.
#include <memory>

#include <QObject>
#include <QString>
#include <QVariantList>

#include "app/history/history_search_vm.h"
#include "app/store/records/clock.h"

namespace app {

class AppSnackbar;
class HistoryViewModel;

class HistorySearchDialogModel : public QObject {
  Q_OBJECT
  // "hint", "warming", "list" or "none".
  Q_PROPERTY(QString body READ body NOTIFY changed)
  Q_PROPERTY(QString query READ query NOTIFY changed)
  // Each {title, snippet}.
  Q_PROPERTY(QVariantList hits READ hits NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool canSearchOlder READ canSearchOlder NOTIFY changed)
  Q_PROPERTY(QString noneText READ noneText NOTIFY changed)

 public:
  static constexpr int kTypingPauseMs = 220;

  HistorySearchDialogModel(HistoryViewModel& history, const WallClock& clock, Scheduler& scheduler,
                           DetachedTasks& tasks, LoggingService& logging, AppSnackbar& snackbar,
                           QObject* parent = nullptr);
  ~HistorySearchDialogModel() override;

  QString body() const;
  QString query() const { return QString::fromStdU32String(vm_.state()->query); }
  QVariantList hits() const;
  bool busy() const;
  bool canSearchOlder() const;
  QString noneText() const;

  // The field's text changed.
  Q_INVOKABLE void typed(const QString& text);
  Q_INVOKABLE void loadMoreOnScroll(double maxExtent, double position);
  Q_INVOKABLE void searchOlderHistory();
  // The hit at `index`, none past the end (a HistorySearchHit).
  std::optional<HistorySearchHit> hit(int index) const;
  // The dialog went away: the pending search and everything in flight end
  // without effect.
  Q_INVOKABLE void close();

 signals:
  void changed();

 private:
  HistorySearchVm::OnError showErrorIfShown();

  HistoryViewModel& history_;
  const WallClock& clock_;
  DetachedTasks& tasks_;
  AppSnackbar& snackbar_;
  HistorySearchVm vm_;
  Scheduler& scheduler_;
  // Each keystroke's number: only the last one's pause searches.
  std::uint64_t typing_ = 0;
  bool shown_ = true;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
