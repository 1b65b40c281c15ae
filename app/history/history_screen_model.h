#pragma once
// The history screen's reading of the history view model, for its QML
// page: which body the list shows, today's three tiles, the footer, and
// the flattened rows (a header per visible day, a row per session) with
// the sessions that appeared while the list was shown marked new.
// Transcripts go out as plain text; the page draws them as such.
#include <functional>
#include <set>

#include <QObject>
#include <QString>
#include <QVariantList>

#include "app/history/history_paging.h"
#include "app/history/history_view_model.h"
#include "app/store/records/clock.h"

namespace app {

class HistoryScreenModel : public QObject {
  Q_OBJECT
  // "loading", "error", "empty", "seeking", "emptyRange" or "list".
  Q_PROPERTY(QString body READ body NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool showStats READ showStats NOTIFY changed)
  Q_PROPERTY(QString dictationsTile READ dictationsTile NOTIFY changed)
  Q_PROPERTY(QString wordsTile READ wordsTile NOTIFY changed)
  Q_PROPERTY(QString timeTile READ timeTile NOTIFY changed)
  // "spinner", "space" or "text" (footerText).
  Q_PROPERTY(QString footer READ footer NOTIFY changed)
  Q_PROPERTY(QString footerText READ footerText NOTIFY changed)
  // Each {kind: "header", label, count} or {kind: "session", id, time,
  // duration, words, transcript, isNew}.
  Q_PROPERTY(QVariantList items READ items NOTIFY changed)

 public:
  // `showError` tells a failed next page while the list is shown.
  HistoryScreenModel(HistoryViewModel& history, const WallClock& clock, DetachedTasks& tasks,
                     HistoryPaging::ShowError showError, QObject* parent = nullptr);
  ~HistoryScreenModel() override { *alive_ = false; }

  QString body() const;
  QString errorText() const;
  bool showStats() const;
  QString dictationsTile() const;
  QString wordsTile() const;
  QString timeTile() const;
  QString footer() const;
  QString footerText() const;
  QVariantList items() const { return items_; }

  Q_INVOKABLE void refresh() { history_.refresh(); }
  Q_INVOKABLE void clearDateFilter() { history_.clearDateFilter(); }
  // The list's scroll position: the next page within 480 px of the end.
  Q_INVOKABLE void onScroll(double offset, double maxExtent) { paging_.onScroll(ScrollPositionMetrics{offset, maxExtent}); }

 signals:
  void changed();

 private:
  void rebuildItems();

  HistoryViewModel& history_;
  const WallClock& clock_;
  QVariantList items_;
  std::optional<HistoryDateFilter> builtFilter_;
  std::shared_ptr<const std::vector<HistoryDayGroup>> builtGroups_;
  std::set<Text> seen_;
  std::set<Text> fresh_;
  bool firstBuild_ = true;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  HistoryPaging paging_;
};

}  // namespace app
