#pragma once
// The form in which a macro is created or changed: its audio trigger, its
// content with placeholders, and Save, Cancel, Delete and Format Macro. The
// form decides how a save is carried out for each kind of macro: a new one
// is created, one made here is updated in place, and one from the sibling
// product is never changed but saved as a copy once the user agrees.
//
// The form lives in a shared pointer: a save or delete keeps it alive until
// its request and reload are done, and the screen that closes meanwhile
// calls `close()`, after which no flag changes and nothing is shown.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include "app/macros/macro_view_model.h"
#include "app/macros/macro_wire.h"
#include "app/store/enums/tour_enums.h"

namespace app {

class AppSnackbar;
class ConfirmDialog;
class UrlLauncherService;

// A macro's dictation status as the form and the library explain it.
struct MacroStatusNotice {
  QString text;
  // The macro is off because another one answers to its trigger.
  bool conflict = false;
  bool operator==(const MacroStatusNotice&) const = default;
};
std::optional<MacroStatusNotice> macroStatusNotice(const Macro& macro);

// What a save sends: the template text, its kind and the placeholder
// object (none for static text).
struct MacroSaveBody {
  QString text;
  QString textType;
  std::optional<JsonMap> placeholders;
};
MacroSaveBody macroSaveBody(const QString& content, const std::vector<PlaceholderDetails>& placeholders);

struct MacroEditorDeps {
  MacroViewModel& viewModel;
  AppSnackbar& snackbar;
  ConfirmDialog& dialog;
  UrlLauncherService& launcher;
  LoggingService& logging;
  // The guided tour's advance (the running tour moves on when it waits for
  // the signal).
  std::function<void(AdvanceSignal)> tourSignal = [](AdvanceSignal) {};
  std::function<void(const MacroEditorOutcome&)> onOutcome = [](const MacroEditorOutcome&) {};
  // The macro help page (a setting).
  QString helpUrl;
};

class MacroEditor : public std::enable_shared_from_this<MacroEditor> {
 public:
  // `routeId`: "new" or the macro's id as the route gives it.
  MacroEditor(QString routeId, MacroEditorDeps deps) : routeId_(std::move(routeId)), deps_(std::move(deps)) {}

  // The screen is gone: running actions finish without touching the form.
  void close() { shown_ = false; }
  bool shown() const { return shown_; }
  // Called after every change of the form's state.
  void setOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }

  // Fills the form from the route id: empty for "new" or a text that is not
  // a number; nothing changes while the list lacks the macro.
  void loadInitialMacro();
  // The form is given another macro's route id: it says so (debug) and
  // loads that macro; the same id changes nothing.
  void changeRoute(QString routeId);
  // The list arrived or changed: a form still waiting for its macro loads it.
  void onListChanged();
  bool hasUnsavedChanges() const;
  void discardChanges();

  QCoro::Task<> save();
  QCoro::Task<> deleteMacro();
  QCoro::Task<> formatMacro();
  void openHelpLink();

  // False, with the message while the form is shown, when another usable
  // macro answers to the trigger; the edited macro's own trigger is always
  // free.
  bool checkTriggerAvailable(const QString& trigger, const std::optional<Macro>& editing);

  // The fields the screen edits.
  QString trigger;
  QString content;
  std::vector<PlaceholderDetails> placeholders;

  const std::optional<Macro>& currentMacro() const { return current_; }
  const QString& routeId() const { return routeId_; }
  bool isSaving() const { return isSaving_; }
  bool isDeleting() const { return isDeleting_; }
  bool isFormatting() const { return isFormatting_; }
  bool busy() const { return isSaving_ || isDeleting_; }

  // The header: the spoken trigger or "New Macro"; the source badge, with
  // an icon for a sibling product's macro; the line under the title of a
  // copy that replaces a sibling product's macro.
  QString title() const;
  QString badge() const;
  bool badgeHasIcon() const;
  QString replacesOrbiskNote() const;
  QString saveTooltip() const;
  bool canDelete() const;

 private:
  struct SubmitResult {
    std::optional<std::int64_t> copyId;
    bool saved = false;
  };
  QCoro::Task<SubmitResult> submit(MacroSaveBody body, QString trimmedTrigger);
  QCoro::Task<SubmitResult> saveAsDareduzivCopy(MacroSaveBody body, QString trimmedTrigger);
  MacroViewModel::OnError saveFailureReporter(bool created);
  void showErrorIfShown(const QString& title, const std::optional<QString>& message = std::nullopt);
  void showSuccessIfShown(const QString& title, const std::optional<QString>& message = std::nullopt);
  void changed();

  QString routeId_;
  MacroEditorDeps deps_;
  std::function<void()> onChanged_;
  bool shown_ = true;
  std::optional<Macro> current_;
  QString initialTrigger_;
  QString initialContent_;
  std::vector<PlaceholderDetails> initialPlaceholders_;
  bool isSaving_ = false;
  bool isDeleting_ = false;
  bool isFormatting_ = false;
};

}  // namespace app
