#pragma once
// The history screen's reading of the history view model, for its QML
// page: which body the list shows, today's three tiles, the footer, and
// the flattened rows (a header per visible day, a row per session) with
// the sessions that appeared while the list was shown marked new.
// Transcripts go out as plain text; the page draws them as such.
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include "app/engine_link/one_shot.h"
#include "app/history/history_paging.h"
#include "app/history/history_view_model.h"
#include "app/store/records/clock.h"

namespace app {

class AppSnackbar;
class DareduzivRatingLookup;
class HistorySearchDialogModel;
class LoggingService;
class Scheduler;
class SessionDetailsModel;
class SessionRatingDialogs;
class WeekPickerModel;

// A card's preview: the whole transcript up to 320 characters, else its
// first 320, cut again before the last blank when that blank is at 160 or
// later.
Text truncatePreview(TextView transcript);

// What the screens beyond the list stand on, given by the shell.
struct HistoryScreenServices {
  Scheduler* scheduler = nullptr;
  LoggingService* logging = nullptr;
  AppSnackbar* snackbar = nullptr;
  DareduzivRatingLookup* lookup = nullptr;
  SessionRatingDialogs* ratingDialogs = nullptr;
  // The router's push with a navigation extra.
  std::function<void(const std::string& location, std::any extra)> push;
  // The session of the session page shown, with the query to mark (empty
  // when it was opened from the list); none without a usable extra.
  std::function<std::optional<HistorySearchHit>()> routeSession;
  // The shell's history search (its search handler: this page's dialog,
  // then the picked session's page); none: the search control does
  // nothing.
  std::function<void()> openSearch;
};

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
  // recent, duration, words, preview, rating, isNew}.
  Q_PROPERTY(QVariantList items READ items NOTIFY changed)
  // The week bar: "all", "thisWeek", "lastWeek" or "picked".
  Q_PROPERTY(QString filterKind READ filterKind NOTIFY changed)
  Q_PROPERTY(QString pickerLabel READ pickerLabel NOTIFY changed)
  Q_PROPERTY(bool showWeekBar READ showWeekBar NOTIFY changed)
  // The home card: the newest loaded session, if any.
  Q_PROPERTY(bool hasLatest READ hasLatest NOTIFY changed)
  Q_PROPERTY(QString latestTime READ latestTime NOTIFY changed)
  Q_PROPERTY(QString latestTranscript READ latestTranscript NOTIFY changed)
  // The dialogs shown from the page; none while closed.
  Q_PROPERTY(QObject* weekPicker READ weekPicker NOTIFY dialogsChanged)
  Q_PROPERTY(QObject* search READ search NOTIFY dialogsChanged)
  Q_PROPERTY(QObject* ratingDialogs READ ratingDialogs NOTIFY dialogsChanged)

 public:
  // `showError` tells a failed next page while the list is shown.
  HistoryScreenModel(HistoryViewModel& history, const WallClock& clock, DetachedTasks& tasks,
                     HistoryPaging::ShowError showError, QObject* parent = nullptr);
  ~HistoryScreenModel() override;

  QString body() const;
  QString errorText() const;
  bool showStats() const;
  QString dictationsTile() const;
  QString wordsTile() const;
  QString timeTile() const;
  QString footer() const;
  QString footerText() const;
  QVariantList items() const { return items_; }
  QString filterKind() const;
  QString pickerLabel() const;
  bool showWeekBar() const { return showStats(); }
  bool hasLatest() const;
  QString latestTime() const;
  QString latestTranscript() const;
  QObject* weekPicker() const;
  QObject* search() const;
  QObject* ratingDialogs() const;

  // From now on; the dialogs and the session page need them.
  void attach(HistoryScreenServices services);

  Q_INVOKABLE void refresh() { history_.refresh(); }
  Q_INVOKABLE void clearDateFilter() { history_.clearDateFilter(); }
  // The list's scroll position: the next page within 480 px of the end.
  Q_INVOKABLE void onScroll(double offset, double maxExtent) { paging_.onScroll(ScrollPositionMetrics{offset, maxExtent}); }
  // The times shown ("Just now" for two minutes) as of now.
  Q_INVOKABLE void refreshTimes();

  Q_INVOKABLE void showAllWeeks() { history_.clearDateFilter(); }
  Q_INVOKABLE void showThisWeek();
  Q_INVOKABLE void showLastWeek();
  // Opens the picker on the current filter's week (of any kind).
  Q_INVOKABLE void openWeekPicker();
  // Closes it; with `chosen`, its week becomes the filter.
  Q_INVOKABLE void closeWeekPicker(bool chosen);

  // The signed-in account is gone: the week picker and the search close
  // unchosen.
  void closeDialogs();

  // The page's search control: the shell's history search.
  Q_INVOKABLE void openSearch();
  // The search dialog over the page until it closes: the hit picked, none
  // when it was dismissed, its page went or the account ended. A dialog
  // still open is closed first, without a choice.
  QCoro::Task<std::optional<HistorySearchHit>> showSearch();
  // Closes it with the hit at `chosenHit` (none past the end).
  Q_INVOKABLE void closeSearch(int chosenHit = -1);

  // The session page of a row.
  Q_INVOKABLE void openSession(const QString& sessionId);
  // The model of the session page shown (made anew each call, owned by
  // the caller's page; the page deletes it); none without a usable extra.
  Q_INVOKABLE QObject* openDetails();

 signals:
  void changed();
  void dialogsChanged();

 private:
  void rebuildItems();
  void flatten();
  void setFilter(HistoryDateFilter filter);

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
  DetachedTasks& tasks_;
  HistoryScreenServices services_;
  std::unique_ptr<WeekPickerModel> picker_;
  std::unique_ptr<HistorySearchDialogModel> search_;
  // The open dialog's answer, awaited by its search.
  std::optional<OneShot<std::optional<HistorySearchHit>>> searchPicked_;
};

}  // namespace app
