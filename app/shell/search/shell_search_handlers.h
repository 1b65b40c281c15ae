#pragma once
// The shell's small search handlers: the dictation-history search and the
// personal-dictionary search. Each is glue between a dialog and
// navigation, and does nothing more once its screen is gone. The dialogs
// are a seam: the null forms close without a choice. GUI thread only.
#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/history_records.h"

namespace app {

// An entry chosen in the dictionary search: its number and a flag.
struct DictionarySearchChoice {
  std::int64_t entry = 0;
  bool flag = false;
  bool operator==(const DictionarySearchChoice&) const = default;
};

class SearchDialogs {
 public:
  static constexpr std::chrono::milliseconds kTransition{220};
  virtual ~SearchDialogs() = default;
  // Modal and dismissible; none when closed without a choice. The history
  // search's choice is the picked hit: its session, its query and the
  // match's index.
  virtual QCoro::Task<std::optional<HistorySearchHit>> showHistorySearch(std::string title) = 0;
  virtual QCoro::Task<std::optional<DictionarySearchChoice>> showDictionarySearch(std::string title) = 0;
};

class NullSearchDialogs final : public SearchDialogs {
 public:
  QCoro::Task<std::optional<HistorySearchHit>> showHistorySearch(std::string title) override;
  QCoro::Task<std::optional<DictionarySearchChoice>> showDictionarySearch(std::string title) override;
};

struct ShellSearchDeps {
  std::shared_ptr<SearchDialogs> dialogs = std::make_shared<NullSearchDialogs>();
  // The router's navigation with extra data: replacing the location, and
  // pushing onto it (going back returns to the page below).
  std::function<void(const std::string& location, std::any extra)> navigate;
  std::function<void(const std::string& location, std::any extra)> push;
  // The dictionary screen's selected entry for a key (it scrolls there).
  std::function<void(const std::string& key, DictionarySearchChoice choice)> selectDictionaryEntry;
};

// Whether the screen that started a handler is still there.
using ScreenMounted = std::function<bool()>;

class ShellSearchHandlers {
 public:
  explicit ShellSearchHandlers(ShellSearchDeps deps) : deps_(std::move(deps)) {}

  // The history search, then the picked session's page pushed over the
  // list with the hit (so that the page marks the query); nothing when
  // the search was dismissed or the screen is gone.
  QCoro::Task<> openHistorySearchResult(ScreenMounted mounted);
  QCoro::Task<> openDictionarySearch(ScreenMounted mounted, std::string key);

 private:
  ShellSearchDeps deps_;
};

}  // namespace app
