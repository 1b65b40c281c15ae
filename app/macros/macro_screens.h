#pragma once
// The macro screens' models for QML: the library (one model per opening),
// the editor form over `MacroEditor` and the content field's controller,
// and the question dialog the form asks through. `MacroScreens` is the
// shell's entry: it makes the models and loads the list on first use.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "app/macros/macro_editor.h"
#include "app/macros/macro_editor_controller.h"
#include "app/macros/macro_editor_discard.h"
#include "app/macros/macro_placeholder_highlighter.h"
#include "app/macros/placeholder_dialog_model.h"
#include "app/macros/placeholder_palette.h"

namespace app {

class AppSnackbar;
class DetachedTasks;
class UrlLauncherService;

// The form's questions, shown by the screen: `asked` opens the dialog, the
// screen answers with the chosen action's label (or dismisses it).
class QmlConfirmDialog final : public QObject, public ConfirmDialog {
  Q_OBJECT
  Q_PROPERTY(bool open READ open NOTIFY openChanged)
  Q_PROPERTY(QString title READ title NOTIFY openChanged)
  Q_PROPERTY(QString text READ text NOTIFY openChanged)
  Q_PROPERTY(QStringList actions READ actions NOTIFY openChanged)

 public:
  explicit QmlConfirmDialog(QObject* parent = nullptr) : QObject(parent) {}

  QCoro::Task<std::optional<std::string>> ask(std::string title, std::string text,
                                              std::vector<std::string> actions) override;
  bool open() const { return open_; }
  QString title() const { return title_; }
  QString text() const { return text_; }
  QStringList actions() const { return actions_; }

  Q_INVOKABLE void answer(const QString& action);
  Q_INVOKABLE void dismiss();

 signals:
  void openChanged();
  void answered(const QString& action, bool dismissed);

 private:
  bool open_ = false;
  QString title_;
  QString text_;
  QStringList actions_;
};

struct MacroScreenDeps {
  MacroViewModel& viewModel;
  AppSnackbar& snackbar;
  UrlLauncherService& launcher;
  LoggingService& logging;
  DetachedTasks& tasks;
  std::function<void(AdvanceSignal)> tourSignal = [](AdvanceSignal) {};
  // The macro tour on offer for a screen that opened (the library, the
  // editor's page; the onboarding's offers decide whether one starts);
  // asked once, after the screen's first frame, while the screen is still
  // there.
  std::function<void(MacroTourSurface)> offerTour = [](MacroTourSurface) {};
  QString helpUrl;
  // An onboarding tour runs: the editor then opens as its page rather than
  // the panel, so that the tour's anchors stay on the route it follows.
  std::function<bool()> tourRunning = [] { return false; };
  // Someone is signed in: the list is asked for only then (a screen made
  // before the sign-in ends, such as the home card under the sign-in page,
  // asks nothing; the sign-in's own load follows).
  std::function<bool()> signedIn = [] { return true; };
};

class MacroEditorModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString routeId READ routeId NOTIFY changed)
  // The list behind the form: loading, its failure ("Error: ..."), or the form.
  Q_PROPERTY(bool listLoading READ listLoading NOTIFY changed)
  Q_PROPERTY(QString listError READ listError NOTIFY changed)
  Q_PROPERTY(QString trigger READ trigger WRITE setTrigger NOTIFY changed)
  Q_PROPERTY(QString content READ content NOTIFY changed)
  // {start, end, name, display} of each placeholder.
  Q_PROPERTY(QVariantList placeholders READ placeholders NOTIFY changed)
  Q_PROPERTY(bool slashOpen READ slashOpen NOTIFY changed)
  Q_PROPERTY(int slashIndex READ slashIndex NOTIFY changed)
  Q_PROPERTY(QString slashQuery READ slashQuery NOTIFY changed)
  // The selection palette, open over a selected part of the text.
  Q_PROPERTY(bool selectionOpen READ selectionOpen NOTIFY changed)
  // Either palette; and the offset it stands at (the slash or the
  // selection's start), -1 while none is open.
  Q_PROPERTY(bool paletteOpen READ paletteOpen NOTIFY changed)
  Q_PROPERTY(int paletteAnchorIndex READ paletteAnchorIndex NOTIFY changed)
  // Make Static is offered.
  Q_PROPERTY(bool hasFillablePlaceholders READ hasFillablePlaceholders NOTIFY changed)
  // The palette's visible entries ({command, label, description, type}) and
  // the highlighted one.
  Q_PROPERTY(QVariantList paletteEntries READ paletteEntries NOTIFY changed)
  Q_PROPERTY(int paletteHighlighted READ paletteHighlighted NOTIFY changed)
  // The open placeholder dialog's model; null while none is open.
  Q_PROPERTY(QObject* placeholderDialog READ placeholderDialog NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString badge READ badge NOTIFY changed)
  Q_PROPERTY(bool badgeHasIcon READ badgeHasIcon NOTIFY changed)
  Q_PROPERTY(QString replacesOrbiskNote READ replacesOrbiskNote NOTIFY changed)
  Q_PROPERTY(QString notice READ notice NOTIFY changed)
  Q_PROPERTY(bool noticeConflict READ noticeConflict NOTIFY changed)
  Q_PROPERTY(QString saveTooltip READ saveTooltip NOTIFY changed)
  Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)
  Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
  Q_PROPERTY(bool isDeleting READ isDeleting NOTIFY changed)
  Q_PROPERTY(bool isFormatting READ isFormatting NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QObject* dialog READ dialog CONSTANT)

 public:
  // `page`: the form of the editor's page (a route of its own), which asks
  // for the editor's macro tour after its first frame; the panel's does
  // not.
  MacroEditorModel(const QString& routeId, MacroScreenDeps deps, bool page, QObject* parent = nullptr);
  ~MacroEditorModel() override;

  QString routeId() const { return editor_->routeId(); }
  // The page's route now names another macro (a copy just made, say): the
  // same form loads it.
  Q_INVOKABLE void changeRoute(const QString& routeId);
  bool listLoading() const;
  QString listError() const;
  QString trigger() const { return editor_->trigger; }
  void setTrigger(const QString& trigger);
  QString content() const { return editor_->content; }
  QVariantList placeholders() const;
  bool slashOpen() const { return controller_.slashOpen(); }
  int slashIndex() const { return controller_.slashIndex(); }
  QString slashQuery() const { return controller_.slashQuery(); }
  bool selectionOpen() const { return controller_.selectionOpen(); }
  bool paletteOpen() const { return controller_.slashOpen() || controller_.selectionOpen(); }
  int paletteAnchorIndex() const { return controller_.paletteAnchorIndex(); }
  bool hasFillablePlaceholders() const { return controller_.hasFillablePlaceholders(); }
  QVariantList paletteEntries() const;
  int paletteHighlighted() const { return palette_.highlighted(); }
  QObject* placeholderDialog() const { return placeholderDialog_; }
  QString title() const { return editor_->title(); }
  QString badge() const { return editor_->badge(); }
  bool badgeHasIcon() const { return editor_->badgeHasIcon(); }
  QString replacesOrbiskNote() const { return editor_->replacesOrbiskNote(); }
  QString notice() const;
  bool noticeConflict() const;
  QString saveTooltip() const { return editor_->saveTooltip(); }
  bool canDelete() const { return editor_->canDelete(); }
  bool isSaving() const { return editor_->isSaving(); }
  bool isDeleting() const { return editor_->isDeleting(); }
  bool isFormatting() const { return editor_->isFormatting(); }
  bool busy() const { return editor_->busy(); }
  QObject* dialog() { return &dialog_; }
  MacroEditor& editor() { return *editor_; }
  const MacroEditorController& controller() const { return controller_; }

  // The content field's every change, with its selection afterwards.
  // Placeholders dropped because their text broke give the field the
  // focus back after the frame.
  Q_INVOKABLE void textEdited(const QString& text, int selectionStart, int selectionEnd);
  // The change a "/" key made while no palette was open, with the field's
  // selection after it: the "/" palette may open there.
  Q_INVOKABLE void slashTyped(int selectionStart, int selectionEnd);
  // The palette's keys: round the entries, choose one (-1: the
  // highlighted), which closes the palette and opens the placeholder
  // dialog for the slash and the query typed after it, or for the
  // selection with its text as the default.
  Q_INVOKABLE void paletteMove(bool down);
  // The pointer entered the row at that index.
  Q_INVOKABLE void paletteHover(int index);
  Q_INVOKABLE void paletteChoose(int index, int caret);
  Q_INVOKABLE void closeSlashPalette();
  // Escape or a tap outside: the "/" palette when it is open, else the
  // selection palette.
  Q_INVOKABLE void closePalette();
  // A click on a placeholder: its dialog, to change or delete it (not
  // while Format Macro runs).
  Q_INVOKABLE void editPlaceholder(const QString& name);
  // Enter in the content field with the caret inside a placeholder (after
  // its first character, before its end): its dialog opens, as a click on
  // it does, where a line break would split its text and leave it plain
  // text. True when the dialog opened (the key is then spent).
  Q_INVOKABLE bool editPlaceholderAtCaret(int selectionStart, int selectionEnd);
  Q_INVOKABLE void makeStatic();
  Q_INVOKABLE void attachHighlighter(QQuickTextDocument* document);
  Q_INVOKABLE void save();
  Q_INVOKABLE void remove();
  Q_INVOKABLE void format();
  Q_INVOKABLE void cancel();
  Q_INVOKABLE void openHelp();
  Q_INVOKABLE bool hasUnsavedChanges() const { return editor_->hasUnsavedChanges(); }
  // The screen went: running actions finish without touching it.
  Q_INVOKABLE void close();
  // Closed and deleted once the event loop comes back (the panel's form).
  Q_INVOKABLE void release();
  // The close button, "Cancel" of the panel and the back action: asks
  // "Discard changes?" when there are unsaved edits; `closeRequested`
  // when the panel may go.
  Q_INVOKABLE void requestClose();

 signals:
  void closeRequested();
  void changed();
  // The field's text was replaced (a load, Cancel, Format Macro, a
  // placeholder insertion): the field takes it with the caret there.
  void contentReplaced(const QString& text, int caret);
  // The field takes the focus back, its text unchanged.
  void focusField();
  // "created", "updated", "deleted" or "copied" (with the copy's id).
  void outcome(const QString& kind, int macroId);

 private:
  void editorChanged();
  void signalMacroSelected();
  void syncFromController();
  void refreshHighlight();
  void finishPlaceholderDialog();
  // The controller's own edit put into the field (none: the focus only).
  void replaceContent(const std::optional<MacroEditorController::Edit>& edit);
  void openPlaceholderDialog(PlaceholderType type, std::optional<PlaceholderDetails> existing,
                             std::optional<QString> initialDefault);

  MacroScreenDeps deps_;
  QmlConfirmDialog dialog_;
  std::shared_ptr<MacroEditor> editor_;
  MacroEditorController controller_;
  uiruntime::ListenerId listener_ = 0;
  QPointer<QQuickTextDocument> document_;
  MacroPlaceholderHighlighter* highlighter_ = nullptr;
  PlaceholderPaletteList palette_;
  PlaceholderDialogModel* placeholderDialog_ = nullptr;
  // The range the dialog's placeholder replaces: the slash and the query,
  // or the selection.
  int insertStart_ = -1;
  int insertEnd_ = -1;
  // The clicked placeholder the dialog edits; empty for a new one.
  QString editedName_;
};

class MacroScreens final : public QObject {
  Q_OBJECT
  // The right-hand editor panel's width.
  Q_PROPERTY(int panelWidth READ panelWidth CONSTANT)

 public:
  explicit MacroScreens(MacroScreenDeps deps, QObject* parent = nullptr) : QObject(parent), deps_(std::move(deps)) {}

  int panelWidth() const { return 640; }
  // The list's first load, once (the home preload and the screens ask); a
  // load that failed (asked before the sign-in, offline) is started again
  // at the next ask, such as the sign-in's. `firstLoad` ends when the load
  // it started ends, at once when one had started already.
  Q_INVOKABLE void ensureLoaded();
  QCoro::Task<> firstLoad();
  // Signed out: the list goes, and the next use loads the next account's.
  void reset();
  // A model owned by `owner` (the screen that shows it).
  Q_INVOKABLE QObject* openLibrary(QObject* owner);
  // The form of the panel over the current page, and of the editor's page.
  Q_INVOKABLE QObject* openEditor(const QString& routeId, QObject* owner);
  Q_INVOKABLE QObject* openEditorPage(const QString& routeId, QObject* owner);
  Q_INVOKABLE QObject* openHomeCard(QObject* owner);
  Q_INVOKABLE QObject* openDuplicateNames(QObject* owner);
  // Read once each time a macro is opened (the panel or the page).
  Q_INVOKABLE bool tourRunning() const { return deps_.tourRunning && deps_.tourRunning(); }

  MacroViewModel& viewModel() { return deps_.viewModel; }

 private:
  MacroScreenDeps deps_;
  bool loadStarted_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
