#pragma once
// Tab-navigation requests from every target (the local field's hook, the
// remote session, the MEDITECH extension) and the field hotkeys, one at a
// time. A request that
// arrives while one runs waits in a queue of at most 4 (a fifth drops the
// oldest). Each lets the event loop turn once, waits for speech that is
// still pending (words spoken a moment ago may still be on their way),
// then runs as a job of the
// dictation work queue, after any dictated text still being typed, and
// decides: no placeholders in the document (unless the request skips that
// probe), the Tab goes to the target for good; the target navigates
// itself; else the request's placeholder edit, whose no-nearby answer
// passes the Tab through once and whose full-disarm answer passes it
// through for good; any other failure consumes the key. Log tag "TabNav".
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/hotkeys/orchestrator_seams.h"
#include "app/store/records/text.h"

namespace app {

class DareduzivWorkQueue;
class LoggingService;
class Scheduler;

// The operations a request chooses between.
class TabNavOperations {
 public:
  virtual ~TabNavOperations() = default;
  // Whether the document holds placeholders; a throw counts as yes.
  virtual QCoro::Task<bool> documentHasPlaceholders() = 0;
  // Whether the focused field is the one the pending placeholder or the
  // accepted ones were recorded in: a spoken Shift+Tab goes back to them
  // although no marker is left.
  virtual QCoro::Task<bool> isFocusOnPendingPlaceholderField() = 0;
  // True when the target navigated the field itself.
  virtual QCoro::Task<Outcome<bool>> tabNavigate(bool forward) = 0;
  // The coordinated placeholder navigation edit of an intercepted key.
  virtual QCoro::Task<Outcome<Unit>> navigateEdit(bool forward) = 0;
  // The coordinated accept-and-next (forward) or previous edit.
  virtual QCoro::Task<Outcome<Unit>> acceptOrPreviousEdit(bool forward) = 0;
  // The accept-and-next or previous step from inside a coordinated edit,
  // which holds the lock already (a commit's "next field"): an edit of its
  // own would queue behind the commit that waits for it, until the commit
  // timed out.
  virtual QCoro::Task<Outcome<Unit>> navigateWithinEdit(bool forward) = 0;
  virtual QCoro::Task<Outcome<Unit>> passTabThrough(bool forward) = 0;
  virtual QCoro::Task<Outcome<bool>> passTabThroughTemporarily(bool forward) = 0;
  // A navigation that failed near a placeholder: the screens hear that the
  // field could not be selected.
  virtual void reportFieldNotSelected() {}
};

// The hotkeys' `TabNav` seam over the placeholder operations.
class PlaceholderTabNav final : public TabNav {
 public:
  static constexpr std::size_t kQueueLimit = 4;

  PlaceholderTabNav(DareduzivWorkQueue& queue, Scheduler& scheduler, TabNavOperations& operations,
                    LoggingService& logging);
  PlaceholderTabNav(const PlaceholderTabNav&) = delete;
  PlaceholderTabNav& operator=(const PlaceholderTabNav&) = delete;
  ~PlaceholderTabNav() override;

  // Runs the request and every one queued behind it meanwhile; a request
  // that arrives while one runs is queued and its call ends at once.
  QCoro::Task<> navigate(TabNavRequest request) override;

  bool running() const { return running_; }
  std::size_t queued() const { return waiting_.size(); }

 private:
  QCoro::Task<> process(TabNavRequest request);

  DareduzivWorkQueue& queue_;
  Scheduler& scheduler_;
  TabNavOperations& operations_;
  LoggingService& logging_;
  bool running_ = false;
  std::deque<TabNavRequest> waiting_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
