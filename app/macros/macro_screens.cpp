#include "app/macros/macro_screens.h"

#include <algorithm>
#include <utility>

#include <QDateTime>
#include <QTimer>
#include <QQmlEngine>
#include <QVariantMap>
#include <qcoro/qcorosignal.h>

#include "app/core/time/detached_tasks.h"
#include "app/macros/macro_library_screen_model.h"

namespace app {
namespace {

bool sameNames(const std::vector<PlaceholderDetails>& a, const std::vector<PlaceholderDetails>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name) return false;
  }
  return true;
}

}  // namespace

QCoro::Task<std::optional<std::string>> QmlConfirmDialog::ask(std::string title, std::string text,
                                                              std::vector<std::string> actions) {
  // A question still open is answered "dismissed" first: one at a time.
  if (open_) dismiss();
  title_ = QString::fromStdString(title);
  text_ = QString::fromStdString(text);
  actions_.clear();
  for (const std::string& action : actions) actions_.push_back(QString::fromStdString(action));
  open_ = true;
  emit openChanged();
  // Named first: g++ 12 and awaiters built in the co_await expression.
  auto answer = qCoro(this, &QmlConfirmDialog::answered);
  const std::tuple<QString, bool> reply = co_await std::move(answer);
  if (std::get<1>(reply)) co_return std::nullopt;
  co_return std::get<0>(reply).toStdString();
}

void QmlConfirmDialog::answer(const QString& action) {
  if (!open_) return;
  open_ = false;
  emit openChanged();
  emit answered(action, false);
}

void QmlConfirmDialog::dismiss() {
  if (!open_) return;
  open_ = false;
  emit openChanged();
  emit answered(QString(), true);
}

MacroEditorModel::MacroEditorModel(const QString& routeId, MacroScreenDeps deps, bool page, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  editor_ = std::make_shared<MacroEditor>(
      routeId, MacroEditorDeps{.viewModel = deps_.viewModel,
                               .snackbar = deps_.snackbar,
                               .dialog = dialog_,
                               .launcher = deps_.launcher,
                               .logging = deps_.logging,
                               .tourSignal = deps_.tourSignal,
                               .onOutcome =
                                   [this](const MacroEditorOutcome& outcome) {
                                     if (std::holds_alternative<MacroEditorOutcomeCreated>(outcome)) {
                                       emit this->outcome(QStringLiteral("created"), 0);
                                     } else if (std::holds_alternative<MacroEditorOutcomeUpdated>(outcome)) {
                                       emit this->outcome(QStringLiteral("updated"), 0);
                                     } else if (std::holds_alternative<MacroEditorOutcomeDeleted>(outcome)) {
                                       emit this->outcome(QStringLiteral("deleted"), 0);
                                     } else {
                                       const auto& copy = std::get<MacroEditorOutcomeSavedAsDareduzivCopy>(outcome);
                                       emit this->outcome(QStringLiteral("copied"), static_cast<int>(copy->macroId));
                                     }
                                   },
                               .helpUrl = deps_.helpUrl});
  editor_->setOnChanged([this] { editorChanged(); });
  listener_ = deps_.viewModel.listen([this] {
    editor_->onListChanged();
    emit changed();
  });
  editor_->loadInitialMacro();
  controller_.start(editor_->placeholders, editor_->content);
  // After the first frame, so that the tour's anchors on the page exist;
  // the timer dies with the model, so a page closed at once asks nothing.
  QTimer::singleShot(0, this, [this, page] {
    if (page) deps_.offerTour(MacroTourSurface::editor);
    signalMacroSelected();
  });
}

// An existing macro is open (not "new"): a tour step waiting for one moves
// on.
void MacroEditorModel::signalMacroSelected() {
  bool numeric = false;
  static_cast<void>(editor_->routeId().toLongLong(&numeric));
  if (numeric) deps_.tourSignal(AdvanceSignal::macroSelected);
}

void MacroEditorModel::changeRoute(const QString& routeId) {
  if (routeId == editor_->routeId()) return;
  editor_->changeRoute(routeId);
  emit changed();
  // After the frame the new macro is drawn in, as at the first opening.
  QTimer::singleShot(0, this, [this] { signalMacroSelected(); });
}

MacroEditorModel::~MacroEditorModel() {
  deps_.viewModel.unlisten(listener_);
  close();
}

void MacroEditorModel::close() {
  editor_->setOnChanged({});
  editor_->close();
  dialog_.dismiss();
}

void MacroEditorModel::release() {
  close();
  deleteLater();
}

bool MacroEditorModel::listLoading() const {
  const MacroListState& state = deps_.viewModel.state();
  return !state.macros && !state.error;
}

QString MacroEditorModel::listError() const {
  const MacroListState& state = deps_.viewModel.state();
  if (state.macros || !state.error) return {};
  return QStringLiteral("Error: ") + QString::fromStdU32String(state.error->message());
}

void MacroEditorModel::setTrigger(const QString& trigger) {
  if (trigger == editor_->trigger) return;
  editor_->trigger = trigger;
  emit changed();
}

QVariantList MacroEditorModel::placeholders() const {
  QVariantList out;
  for (const PlaceholderDetails& p : editor_->placeholders) {
    out.push_back(QVariantMap{{QStringLiteral("start"), p.start.value_or(-1)},
                              {QStringLiteral("end"), p.end.value_or(-1)},
                              {QStringLiteral("name"), p.name},
                              {QStringLiteral("display"), p.displayText()}});
  }
  return out;
}

QString MacroEditorModel::notice() const {
  const std::optional<Macro>& macro = editor_->currentMacro();
  const std::optional<MacroStatusNotice> notice = macro ? macroStatusNotice(*macro) : std::nullopt;
  return notice ? notice->text : QString();
}

bool MacroEditorModel::noticeConflict() const {
  const std::optional<Macro>& macro = editor_->currentMacro();
  const std::optional<MacroStatusNotice> notice = macro ? macroStatusNotice(*macro) : std::nullopt;
  return notice && notice->conflict;
}

void MacroEditorModel::editorChanged() {
  // The form replaced the text (a load, Cancel, Format Macro): the field's
  // tracking starts again from the form's placeholders.
  if (editor_->content != controller_.text() || !sameNames(editor_->placeholders, controller_.placeholders())) {
    controller_.replace(editor_->placeholders, editor_->content);
    emit contentReplaced(editor_->content, static_cast<int>(editor_->content.size()));
  }
  refreshHighlight();
  emit changed();
}

void MacroEditorModel::syncFromController() {
  editor_->content = controller_.text();
  editor_->placeholders = controller_.placeholders();
  palette_.setQuery(controller_.slashQuery());
  refreshHighlight();
  emit changed();
}

void MacroEditorModel::textEdited(const QString& text, int selectionStart, int selectionEnd) {
  const MacroEditorController::Tracked tracked = controller_.onTextChanged(text, selectionStart, selectionEnd);
  syncFromController();
  // The timer goes with the model: a screen closed meanwhile asks nothing.
  if (tracked.dropped) QTimer::singleShot(0, this, [this] { emit focusField(); });
}

void MacroEditorModel::slashTyped(int selectionStart, int selectionEnd) {
  if (controller_.slashTyped(selectionStart, selectionEnd)) syncFromController();
}

QVariantList MacroEditorModel::paletteEntries() const {
  QVariantList out;
  for (const PlaceholderPaletteEntry& e : palette_.visibleEntries()) {
    out.push_back(QVariantMap{{QStringLiteral("command"), e.command},
                              {QStringLiteral("label"), e.label},
                              {QStringLiteral("description"), e.description},
                              {QStringLiteral("type"), static_cast<int>(e.type)}});
  }
  return out;
}

void MacroEditorModel::paletteMove(bool down) {
  palette_.moveSelection(down);
  emit changed();
}

void MacroEditorModel::paletteHover(int index) {
  palette_.hover(index);
  emit changed();
}

void MacroEditorModel::paletteChoose(int index, int caret) {
  if (!paletteOpen()) return;
  if (index >= 0) palette_.hover(index);
  const std::optional<PlaceholderPaletteEntry> entry = palette_.chooseHighlighted();
  if (!entry) return;
  std::optional<QString> initialDefault;
  if (controller_.slashOpen()) {
    insertStart_ = controller_.slashIndex();
    insertEnd_ = caret;
    controller_.closeSlashPalette();
  } else {
    insertStart_ = controller_.selectionStart();
    insertEnd_ = controller_.selectionEnd();
    initialDefault = controller_.selectionText();
    controller_.closeSelectionPalette();
  }
  editedName_.clear();
  openPlaceholderDialog(entry->type, std::nullopt, std::move(initialDefault));
}

void MacroEditorModel::openPlaceholderDialog(PlaceholderType type, std::optional<PlaceholderDetails> existing,
                                             std::optional<QString> initialDefault) {
  if (placeholderDialog_ != nullptr) placeholderDialog_->deleteLater();
  placeholderDialog_ = new PlaceholderDialogModel(type, std::move(existing), std::move(initialDefault),
                                                  QDateTime::currentMSecsSinceEpoch(), this);
  connect(placeholderDialog_, &PlaceholderDialogModel::ended, this, [this] { finishPlaceholderDialog(); });
  emit changed();
}

void MacroEditorModel::editPlaceholder(const QString& name) {
  if (editor_->isFormatting() || placeholderDialog_ != nullptr) return;
  const auto& tracked = controller_.placeholders();
  const auto it = std::find_if(tracked.begin(), tracked.end(), [&](const PlaceholderDetails& p) { return p.name == name; });
  if (it == tracked.end()) return;
  controller_.closeSlashPalette();
  controller_.closeSelectionPalette();
  editedName_ = name;
  openPlaceholderDialog(it->type, *it, std::nullopt);
}

bool MacroEditorModel::editPlaceholderAtCaret(int selectionStart, int selectionEnd) {
  if (selectionStart < 0 || selectionStart != selectionEnd) return false;
  const std::optional<PlaceholderDetails> around = controller_.placeholderAt(selectionStart);
  if (!around || around->start == selectionStart) return false;
  editPlaceholder(around->name);
  return placeholderDialog_ != nullptr;
}

void MacroEditorModel::finishPlaceholderDialog() {
  PlaceholderDialogModel* dialog = placeholderDialog_;
  placeholderDialog_ = nullptr;
  if (dialog == nullptr) return;
  dialog->deleteLater();
  const QString edited = std::exchange(editedName_, QString());
  const std::optional<PlaceholderDialogResult>& result = dialog->result();
  if (!edited.isEmpty() && result && result->removed) {
    // Its display text stays in the text, as plain text.
    controller_.removePlaceholder(edited);
    syncFromController();
    emit focusField();
    return;
  }
  if (!result || !result->details) {
    // Cancelled: the typed slash and query stay in the text.
    emit changed();
    emit focusField();
    return;
  }
  if (!edited.isEmpty()) {
    replaceContent(controller_.applyEditedPlaceholder(edited, *result->details));
    return;
  }
  replaceContent(controller_.insertPlaceholder(*result->details, insertStart_, insertEnd_));
}

void MacroEditorModel::replaceContent(const std::optional<MacroEditorController::Edit>& edit) {
  // The field takes the controller's text before anything else runs: a
  // report of the field's text in between would read as the user putting
  // the old text back.
  if (edit) {
    emit contentReplaced(edit->text, edit->caret);
  } else {
    emit focusField();
  }
  syncFromController();
}

void MacroEditorModel::makeStatic() { replaceContent(controller_.makeStatic()); }

void MacroEditorModel::requestClose() {
  std::shared_ptr<MacroEditor> editor = editor_;
  QPointer<MacroEditorModel> self(this);
  MacroEditorGuard guard{.busy = [editor] { return editor->busy(); },
                         .hasUnsavedChanges = [editor] { return editor->hasUnsavedChanges(); },
                         .shown = [editor, self] { return editor->shown() && !self.isNull(); },
                         .close = [self] {
                           if (self) emit self->closeRequested();
                         }};
  QmlConfirmDialog* dialog = &dialog_;
  deps_.tasks.spawn([guard, dialog] { return confirmDiscard(guard, *dialog); });
}

void MacroEditorModel::closeSlashPalette() {
  controller_.closeSlashPalette();
  emit changed();
}

void MacroEditorModel::closePalette() {
  if (controller_.slashOpen()) {
    controller_.closeSlashPalette();
  } else {
    controller_.closeSelectionPalette();
  }
  emit changed();
}

void MacroEditorModel::attachHighlighter(QQuickTextDocument* document) {
  if (document == nullptr || document_ == document) return;
  document_ = document;
  highlighter_ = new MacroPlaceholderHighlighter(document->textDocument());
  refreshHighlight();
}

void MacroEditorModel::refreshHighlight() {
  if (highlighter_ == nullptr || document_.isNull()) return;
  std::vector<std::pair<int, int>> ranges;
  for (const PlaceholderDetails& p : editor_->placeholders) {
    if (p.start && p.end) ranges.emplace_back(*p.start, *p.end);
  }
  highlighter_->setRanges(std::move(ranges), editor_->isFormatting());
}

void MacroEditorModel::save() {
  std::shared_ptr<MacroEditor> editor = editor_;
  deps_.tasks.spawn([editor] { return editor->save(); });
}

void MacroEditorModel::remove() {
  std::shared_ptr<MacroEditor> editor = editor_;
  deps_.tasks.spawn([editor] { return editor->deleteMacro(); });
}

void MacroEditorModel::format() {
  std::shared_ptr<MacroEditor> editor = editor_;
  deps_.tasks.spawn([editor] { return editor->formatMacro(); });
}

void MacroEditorModel::cancel() { editor_->discardChanges(); }

void MacroEditorModel::openHelp() { editor_->openHelpLink(); }

void MacroScreens::ensureLoaded() {
  if (loadStarted_ || !deps_.signedIn()) return;
  deps_.tasks.spawn([this] { return firstLoad(); });
}

QCoro::Task<> MacroScreens::firstLoad() {
  if (loadStarted_) co_return;
  loadStarted_ = true;
  MacroViewModel* viewModel = &deps_.viewModel;
  std::weak_ptr<bool> alive = alive_;
  QCoro::Task<Outcome<std::vector<Macro>>> loading = viewModel->loadCacheFirst();
  const Outcome<std::vector<Macro>> loaded = co_await std::move(loading);
  if (!loaded.ok() && !alive.expired()) loadStarted_ = false;
}

void MacroScreens::reset() {
  loadStarted_ = false;
  deps_.viewModel.reset();
}

namespace {

// The owner deletes the model; the engine must not collect it as well.
template <class Model>
Model* ownedBy(Model* model) {
  QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
  return model;
}

}  // namespace

QObject* MacroScreens::openLibrary(QObject* owner) {
  ensureLoaded();
  auto* model = new MacroLibraryScreenModel(deps_.viewModel, owner);
  QTimer::singleShot(0, model, [offer = deps_.offerTour] { offer(MacroTourSurface::library); });
  return ownedBy(model);
}

QObject* MacroScreens::openHomeCard(QObject* owner) {
  ensureLoaded();
  return ownedBy(new HomeMacrosCardModel(deps_.viewModel, owner));
}

QObject* MacroScreens::openDuplicateNames(QObject* owner) {
  ensureLoaded();
  return ownedBy(new DuplicateMacroNamesModel(deps_.viewModel, owner));
}

QObject* MacroScreens::openEditor(const QString& routeId, QObject* owner) {
  ensureLoaded();
  return ownedBy(new MacroEditorModel(routeId, deps_, false, owner));
}

QObject* MacroScreens::openEditorPage(const QString& routeId, QObject* owner) {
  ensureLoaded();
  return ownedBy(new MacroEditorModel(routeId, deps_, true, owner));
}

}  // namespace app
