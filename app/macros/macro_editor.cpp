/*
 * Holds the text a user edits for one macro and carries save, delete and format through the view
 * model. A route id picks the macro; loading copies it into the editable fields and into a
 * matching set of initial values, and the unsaved check and the discard work from that pair. The
 * long actions are coroutines that hold a shared pointer to the form, so it must be owned by one.
 * They raise a flag, await the view model or a dialog, and look at the shown flag again before
 * they change the form or report an outcome.
 */
#include "app/macros/macro_editor.h"

#include <string>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/macros/macro_editor_discard.h"
#include "app/macros/macro_editor_text.h"
#include "app/macros/macro_facts.h"
#include "app/macros/macro_library.h"
#include "app/shell/controls/app_snackbar.h"
#include "app/shell/controls/url_launcher_service.h"

namespace app {
namespace {

constexpr std::string_view kTag = "MacroEditor";
// Shared by the status notice and the refused save, so that both give the same reason.
const QString kStillConflicting = QStringLiteral("This audio trigger is already used, so change it to turn this macro on.");

QString qs(TextView text) { return QString::fromStdU32String(Text(text)); }
Text tx(const QString& text) { return text.toStdU32String(); }
std::string utf8(const QString& text) { return text.toStdString(); }

bool hasStatus(const Macro& macro, TextView status) {
  // A macro without a status matches none.
  return macro->dareduzivStatus && *macro->dareduzivStatus == status;
}

// Differ in anything but the key: a definition under another key is the
// same placeholder.
bool samePlaceholdersButNames(const std::vector<PlaceholderDetails>& a, const std::vector<PlaceholderDetails>& b) {
  if (a.size() != b.size()) return false;
  // Compared position by position, so the same placeholders in another order count as a change.
  // The copy takes the other's name, which leaves the remaining fields to the equality test.
  for (std::size_t i = 0; i < a.size(); ++i) {
    PlaceholderDetails left = a[i];
    left.name = b[i].name;
    if (!(left == b[i])) return false;
  }
  return true;
}

}  // namespace

// Only the two off states give a notice; another status, or none, gives nothing.
std::optional<MacroStatusNotice> macroStatusNotice(const Macro& macro) {
  if (hasStatus(macro, U"off_duplicate")) return MacroStatusNotice{kStillConflicting, true};
  if (hasStatus(macro, U"off_by_user")) {
    return MacroStatusNotice{QStringLiteral("Turned off in Dareduziv. You can turn it on in Orbisk."), false};
  }
  return std::nullopt;
}

MacroSaveBody macroSaveBody(const QString& content, const std::vector<PlaceholderDetails>& placeholders) {
  // Without placeholders the trimmed text is the whole body: "  Hi  " becomes "Hi" with
  // STATIC_TEXT and no placeholder object.
  if (placeholders.empty()) return MacroSaveBody{content.trimmed(), QStringLiteral("STATIC_TEXT"), std::nullopt};
  return MacroSaveBody{buildMacroText(content, placeholders), QStringLiteral("DYNAMIC_TEXT"),
                       JsonMap(placeholderDetailsToJson(placeholders))};
}

void MacroEditor::changed() {
  if (onChanged_) onChanged_();
}

void MacroEditor::showErrorIfShown(const QString& title, const std::optional<QString>& message) {
  // Messages are dropped once the screen is closed, so failure callbacks and resumed actions can
  // call this without a check of their own.
  if (!shown_) return;
  deps_.snackbar.showError(utf8(title), message ? std::optional<std::string>(utf8(*message)) : std::nullopt);
}

void MacroEditor::showSuccessIfShown(const QString& title, const std::optional<QString>& message) {
  if (!shown_) return;
  deps_.snackbar.showSuccess(utf8(title), message ? std::optional<std::string>(utf8(*message)) : std::nullopt);
}

void MacroEditor::loadInitialMacro() {
  // Fields and initial values are emptied together, so a new form starts without unsaved changes.
  if (routeId_ == QStringLiteral("new")) {
    current_.reset();
    trigger.clear();
    content.clear();
    placeholders.clear();
    initialPlaceholders_.clear();
    initialTrigger_.clear();
    initialContent_.clear();
    changed();
    return;
  }
  const std::optional<std::int64_t> id = macroIdOfRoute(routeId_);
  if (!id) return;
  const std::optional<Macro> macro = deps_.viewModel.findById(*id);
  // When the list lacks the id, the form stays untouched and no change is announced; onListChanged
  // tries again as long as current_ is empty.
  if (!macro) return;
  QString text = qs((*macro)->text);
  std::vector<PlaceholderDetails> definitions;
  const std::optional<Text>& original = (*macro)->originalText;
  const std::optional<JsonMap>& map = (*macro)->placeholders;
  // The template is shown only when there is an original text and at least one placeholder.
  // Otherwise the plain text stays and the form has no definitions.
  if (original && map && !map->get().empty()) {
    MacroDisplay display = displayOfTemplate(qs(*original), *map);
    text = std::move(display.text);
    definitions = std::move(display.placeholders);
  }
  current_ = *macro;
  trigger = qs(spokenTrigger(*macro));
  content = text;
  placeholders = definitions;
  // Moved only after the editable field took its copy. The initial values must equal the fields
  // here, or the form would open with unsaved changes.
  initialPlaceholders_ = std::move(definitions);
  initialTrigger_ = trigger;
  initialContent_ = content;
  changed();
}

void MacroEditor::changeRoute(QString routeId) {
  if (routeId == routeId_) return;
  deps_.logging.debug("Route changed from " + routeId_.toStdString() + " to " + routeId.toStdString(), kTag);
  routeId_ = std::move(routeId);
  // Emptied before loading so that, if the new macro is not in the list yet, onListChanged still
  // sees a form waiting for it.
  current_.reset();
  loadInitialMacro();
}

void MacroEditor::onListChanged() {
  // A macro already loaded is left alone, so a list refresh does not overwrite what the user is
  // typing.
  if (!current_ && routeId_ != QStringLiteral("new")) loadInitialMacro();
}

// Text is compared exactly: a space added after the trigger counts as a change, although a save
// trims it.
bool MacroEditor::hasUnsavedChanges() const {
  return trigger != initialTrigger_ || content != initialContent_ ||
         !samePlaceholdersButNames(placeholders, initialPlaceholders_);
}

void MacroEditor::discardChanges() {
  trigger = initialTrigger_;
  content = initialContent_;
  placeholders = initialPlaceholders_;
  changed();
}

bool MacroEditor::checkTriggerAvailable(const QString& wanted, const std::optional<Macro>& editing) {
  const Text key = normaliseMacroText(tx(wanted));
  // The own trigger passes before the list is searched, even if another macro holds it too. Both
  // sides are normalised, so a spelling that normalises to the same key is still the own trigger.
  if (editing && key == normaliseMacroText(spokenTrigger(*editing))) return true;
  const std::vector<Macro> none;
  // While there is no list it counts as empty, so no conflict is found.
  const std::vector<Macro>& list = deps_.viewModel.state().macros ? *deps_.viewModel.state().macros : none;
  const std::optional<Macro> conflict =
      findTriggerConflict(list, tx(wanted), editing ? std::optional<std::int64_t>((*editing)->id) : std::nullopt,
                          editing ? std::optional<Text>((*editing)->name) : std::nullopt);
  if (!conflict) return true;
  showErrorIfShown(QStringLiteral("Audio trigger already in use"),
                   QStringLiteral("You already have a macro that responds to \"") + qs(spokenTrigger(*conflict)) +
                       QStringLiteral("\". Choose a different audio trigger."));
  return false;
}

MacroViewModel::OnError MacroEditor::saveFailureReporter(bool created) {
  // The callback holds the form, so it stays valid if the screen lets go before the failure
  // arrives.
  return [self = shared_from_this(), created](const Failure& failure) {
    // Only validation and conflict failures show their own message; other kinds are reduced to a
    // request to try again.
    const bool ownMessage = dynamic_cast<const ValidationFailure*>(&failure) != nullptr ||
                            dynamic_cast<const ConflictFailure*>(&failure) != nullptr;
    self->showErrorIfShown(created ? QStringLiteral("Failed to create macro") : QStringLiteral("Failed to update macro"),
                           ownMessage ? qs(failure.message()) : QStringLiteral("Please try again."));
  };
}

QCoro::Task<> MacroEditor::save() {
  // Keeps the form alive across the waits; a member coroutine by itself holds only a bare pointer
  // to it.
  const std::shared_ptr<MacroEditor> self = shared_from_this();
  if (isSaving_) co_return;
  // Fixed before the first wait, since changeRoute can replace current_ while the request runs.
  const bool creating = !current_.has_value();
  deps_.logging.debug("Saving - isCreate: " + std::string(creating ? "true" : "false") + ", currentId: " +
                          utf8(routeId_),
                      kTag);
  // Nothing suspends between the check of this flag and this line, so a second call during a save
  // returns at once.
  isSaving_ = true;
  changed();
  // Text and trigger are taken from the fields now, so typing while the request runs does not
  // change what is sent.
  MacroSaveBody body = macroSaveBody(content, placeholders);
  QString trimmed = trigger.trimmed();
  const SubmitResult result = co_await submit(std::move(body), std::move(trimmed));
  // A closed form keeps its flag raised and reports no outcome, even when the save succeeded.
  if (!shown_) co_return;
  isSaving_ = false;
  changed();
  // A refused, declined or failed save ends here with the user's text still in the fields.
  if (!result.saved) co_return;
  deps_.tourSignal(AdvanceSignal::macroSaved);
  // A copy is a separate macro, so its id goes out with the outcome and this form is not reloaded.
  if (result.copyId) {
    deps_.onOutcome(MacroEditorOutcome(MacroEditorOutcomeSavedAsDareduzivCopy({.macroId = *result.copyId})));
  } else if (creating) {
    deps_.logging.info("Save completed. isCreate: true", kTag);
    deps_.onOutcome(MacroEditorOutcome(MacroEditorOutcomeCreated()));
  } else {
    // Takes the macro as the view model now holds it for the new initial values, so that saved
    // text stops counting as unsaved.
    loadInitialMacro();
    deps_.onOutcome(MacroEditorOutcome(MacroEditorOutcomeUpdated()));
  }
}

QCoro::Task<MacroEditor::SubmitResult> MacroEditor::submit(MacroSaveBody body, QString trimmedTrigger) {
  // Content of spaces only counts as empty. Both empty checks run before any dialog or request.
  if (content.trimmed().isEmpty()) {
    showErrorIfShown(QStringLiteral("Macro content cannot be empty"));
    co_return SubmitResult{};
  }
  if (trimmedTrigger.isEmpty()) {
    showErrorIfShown(QStringLiteral("Audio trigger cannot be empty"));
    co_return SubmitResult{};
  }
  const Text triggerText = tx(trimmedTrigger);
  const Text text = tx(body.text);
  const Text textType = tx(body.textType);
  if (!current_) {
    if (!checkTriggerAvailable(trimmedTrigger, std::nullopt)) co_return SubmitResult{};
    MacroViewModel::OnError onError = saveFailureReporter(true);
    const bool created =
        co_await deps_.viewModel.createMacro(triggerText, body.placeholders, text, textType, std::move(onError));
    if (created) {
      showSuccessIfShown(QStringLiteral("Macro created"), QStringLiteral("Your macro was created successfully."));
    }
    co_return SubmitResult{std::nullopt, created};
  }
  // Held separately because current_ may be replaced while the update is awaited.
  const Macro macro = *current_;
  const bool orbisk = isOrbiskMacro(macro);
  // A macro of neither kind has no way to be saved: it can be neither copied nor updated in place.
  if (!orbisk && !isDareduzivMacro(macro)) {
    showErrorIfShown(QStringLiteral("This macro is still syncing. Please try again."));
    co_return SubmitResult{};
  }
  if (!checkTriggerAvailable(trimmedTrigger, macro)) co_return SubmitResult{};
  if (orbisk) {
    // checkTriggerAvailable lets the macro's own trigger through, so this case needs its own test.
    // A macro that is off because its trigger is taken would otherwise be copied with the same
    // conflicting trigger.
    if (hasStatus(macro, U"off_duplicate") && normaliseMacroText(triggerText) == normaliseMacroText(spokenTrigger(macro))) {
      showErrorIfShown(QStringLiteral("Change the audio trigger to save"), kStillConflicting);
      co_return SubmitResult{};
    }
    const SubmitResult copied = co_await saveAsDareduzivCopy(std::move(body), std::move(trimmedTrigger));
    co_return copied;
  }
  MacroViewModel::OnError onError = saveFailureReporter(false);
  const bool updated = co_await deps_.viewModel.updateMacro(triggerText, macro->id, macro->name, std::move(onError),
                                                            body.placeholders, text, textType);
  if (updated) {
    showSuccessIfShown(QStringLiteral("Macro updated"), QStringLiteral("Your changes were saved successfully."));
  }
  co_return SubmitResult{std::nullopt, updated};
}

QCoro::Task<MacroEditor::SubmitResult> MacroEditor::saveAsDareduzivCopy(MacroSaveBody body, QString trimmedTrigger) {
  // Consent starts as refused: a closed screen asks nothing and so makes no copy.
  bool agreed = false;
  if (shown_) {
    std::string title = "Save as a Dareduziv copy?";
    std::string text =
        "Your original macro stays unchanged. The copy will not get future Orbisk updates. If you change the audio "
        "trigger, both this copy and the original will show in Dareduziv.";
    std::vector<std::string> actions{"Cancel", "Save"};
    const std::optional<std::string> answer =
        co_await deps_.dialog.ask(std::move(title), std::move(text), std::move(actions));
    // An empty answer differs from "Save" and counts as a refusal. The shown flag is read again
    // because the screen can close while the dialog is open.
    agreed = answer == "Save" && shown_;
  }
  if (!agreed) co_return SubmitResult{};
  MacroViewModel::OnError onError = saveFailureReporter(false);
  const std::optional<std::int64_t> copyId = co_await deps_.viewModel.createDareduzivCopy(
      tx(trimmedTrigger), (*current_)->id, std::move(onError), body.placeholders, tx(body.text), tx(body.textType));
  if (!copyId) co_return SubmitResult{};
  showSuccessIfShown(QStringLiteral("Dareduziv copy saved"), QStringLiteral("Your original macro was not changed."));
  co_return SubmitResult{copyId, true};
}

QCoro::Task<> MacroEditor::deleteMacro() {
  const std::shared_ptr<MacroEditor> self = shared_from_this();
  // A new form, or one still waiting for its macro, has nothing to delete.
  if (isDeleting_ || !current_) co_return;
  isDeleting_ = true;
  changed();
  bool deleted = false;
  const Macro macro = *current_;
  // Without a link id there is nothing to send, so the dialog is skipped and the flag is just
  // lowered again below.
  if (isDareduzivMacro(macro) && macro->linkId) {
    std::string title = "Delete Macro";
    std::string text = macro->replacesOrbiskMacro
                           ? "This removes the Dareduziv macro. An Orbisk macro with the same audio trigger will show "
                             "in Dareduziv again."
                           : "Are you sure you want to delete this macro?";
    std::vector<std::string> actions{"Cancel", "Delete"};
    // Stays empty when the screen is already closed, which then reads as no consent.
    std::optional<std::string> answer;
    if (shown_) answer = co_await deps_.dialog.ask(std::move(title), std::move(text), std::move(actions));
    if (answer == "Delete" && shown_) {
      MacroViewModel::OnError onError = [self](const Failure& failure) {
        self->showErrorIfShown(qs(failure.message()));
      };
      // The request goes by the link's id, not the macro's.
      deleted = co_await deps_.viewModel.deleteMacro(*macro->linkId, std::move(onError));
    }
  }
  if (!shown_) co_return;
  isDeleting_ = false;
  changed();
  // Sent after the flag is lowered and announced, so a handler sees a form that is no longer
  // deleting.
  if (deleted) deps_.onOutcome(MacroEditorOutcome(MacroEditorOutcomeDeleted()));
}

QCoro::Task<> MacroEditor::formatMacro() {
  const std::shared_ptr<MacroEditor> self = shared_from_this();
  const QString text = content.trimmed();
  // Blank content is ignored without a message, and so is a second call while one runs.
  if (text.isEmpty() || isFormatting_) co_return;
  isFormatting_ = true;
  changed();
  MacroViewModel::OnError onError = [self](const Failure&) {
    self->showErrorIfShown(QStringLiteral("Failed to format macro"), QStringLiteral("Please try again."));
  };
  const std::optional<ConvertedMacro> converted =
      co_await deps_.viewModel.convertTextToMacro(tx(text), std::move(onError));
  if (!shown_) co_return;
  isFormatting_ = false;
  // A failed conversion leaves the fields as they are. The initial values are not touched on
  // success, so the generated text can count as unsaved and discardChanges brings the loaded text
  // back.
  if (converted) {
    MacroDisplay display = displayOfConvertedMacro(*converted);
    content = std::move(display.text);
    placeholders = std::move(display.placeholders);
  }
  changed();
  if (converted) showSuccessIfShown(QStringLiteral("Macro generated successfully"));
}

void MacroEditor::openHelpLink() {
  const UrlLaunchResult result = deps_.launcher.launch(deps_.helpUrl);
  // Only a failed launch is reported; a success shows nothing.
  if (const auto* failed = std::get_if<UrlLaunchFailed>(&result)) showErrorIfShown(QString::fromStdString(failed->message));
}

// Uses the loaded macro's trigger, not the one being typed, so the header does not follow unsaved
// edits.
QString MacroEditor::title() const { return current_ ? qs(spokenTrigger(*current_)) : QStringLiteral("New Macro"); }

QString MacroEditor::badge() const {
  if (!current_) return {};
  // Tested first, so a macro that also has an import source still gets the more specific badge.
  if (isOrbiskMacro(*current_)) return QStringLiteral("Imported from Orbisk");
  if (hasImportSource(*current_)) return QStringLiteral("Imported");
  return {};
}

bool MacroEditor::badgeHasIcon() const { return current_ && isOrbiskMacro(*current_); }

QString MacroEditor::replacesOrbiskNote() const {
  if (!current_ || !(*current_)->replacesOrbiskMacro) return {};
  return QStringLiteral(
      "This Macro is only used in Dareduziv. Changes here won\u2019t affect the original in Orbisk, and future Orbisk "
      "updates won\u2019t sync here.");
}

// Describes the path that submit takes for an Orbisk macro; both use the same test and must change
// together.
QString MacroEditor::saveTooltip() const {
  if (current_ && isOrbiskMacro(*current_)) {
    return QStringLiteral("Saves a Dareduziv copy and leaves the Orbisk macro unchanged.");
  }
  return {};
}

bool MacroEditor::canDelete() const { return current_ && isDareduzivMacro(*current_); }

}  // namespace app
