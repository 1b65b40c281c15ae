#pragma once
// PersonalDictionaryPageModel: what the dictionary page and its dialogs
// show of the dictionary, and the changes they make, for QML. The page's
// own state (PersonalDictionaryScreenVm) is made when a page opens and
// dropped when the last one closes, unless an edit in progress holds it.
// A change's error reaches the page as a notice only while it is open.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "app/core/time/detached_tasks.h"
#include "uiruntime/plugins/file_selector/file_selector.h"
#include "app/macros/dictionary/dictionary_state_holders.h"
#include "app/macros/dictionary/personal_dictionary_screen_vm.h"

namespace app {

struct DictionaryPageDeps {
  PersonalDictionaryVM& dictionary;
  // The enrichments the rows display with, and their changes (none: the
  // rows show the entries' own texts).
  std::function<std::vector<DictionaryEnrichment>()> enrichments = {};
  std::function<std::function<void()>(std::function<void(const std::vector<DictionaryEnrichment>&)>)>
      listenEnrichments = {};
  ExpandedDictionaryGroups& expanded;
  DictionaryRevealRequest& reveal;
  DetachedTasks& detached;
  LoggingService& logging;
  // The user's vocabulary-import switch; none: off.
  VocabularyImportEnabled* importEnabled = nullptr;
  // The desktop's open-file dialog; none: the pick fails.
  uiruntime::FileSelector* files = nullptr;
};

// One table row for QML: the row's texts, its group state and, per
// spelling, the entry id it belongs to.
QVariantMap dictionaryRowMap(const DictionaryRowView& row, const ExpandedDictionaryGroups& expanded,
                             const DictionaryScreenState& state);

class PersonalDictionaryPageModel : public QObject {
  Q_OBJECT
  // "loading", "data" or "error".
  Q_PROPERTY(QString listKind READ listKind NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool importEnabled READ importEnabled NOTIFY changed)
  Q_PROPERTY(int personalCount READ personalCount NOTIFY changed)
  Q_PROPERTY(int practiceCount READ practiceCount NOTIFY changed)
  Q_PROPERTY(QString personalCountText READ personalCountText NOTIFY changed)
  Q_PROPERTY(QString practiceCountText READ practiceCountText NOTIFY changed)
  // The tables' rows, each filtered by its own query.
  Q_PROPERTY(QVariantList personalRows READ personalRows NOTIFY changed)
  Q_PROPERTY(QVariantList practiceRows READ practiceRows NOTIFY changed)
  Q_PROPERTY(QString personalQuery READ personalQuery NOTIFY changed)
  Q_PROPERTY(QString practiceQuery READ practiceQuery NOTIFY changed)
  Q_PROPERTY(bool adding READ adding NOTIFY changed)
  // -1: none.
  Q_PROPERTY(int editingEntryId READ editingEntryId NOTIFY changed)
  Q_PROPERTY(int savingEntryId READ savingEntryId NOTIFY changed)
  Q_PROPERTY(bool screenHeld READ screenHeld NOTIFY changed)
  // The import dialog's state, cleared when it opens and closes.
  Q_PROPERTY(QString importFileName READ importFileName NOTIFY importChanged)
  Q_PROPERTY(bool importPreviewRunning READ importPreviewRunning NOTIFY importChanged)
  Q_PROPERTY(bool importRunning READ importRunning NOTIFY importChanged)
  Q_PROPERTY(QString importError READ importError NOTIFY importChanged)
  Q_PROPERTY(bool hasImportPreview READ hasImportPreview NOTIFY importChanged)
  Q_PROPERTY(QString importSummary READ importSummary NOTIFY importChanged)
  // {text, isNew} per previewed word, in file order.
  Q_PROPERTY(QVariantList importWords READ importWords NOTIFY importChanged)
  Q_PROPERTY(bool canImport READ canImport NOTIFY importChanged)
  // The home card's: every row (both tables) and the first four.
  Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
  Q_PROPERTY(QVariantList previewRows READ previewRows NOTIFY changed)

 public:
  explicit PersonalDictionaryPageModel(DictionaryPageDeps deps, QObject* parent = nullptr);
  ~PersonalDictionaryPageModel() override;

  QString listKind() const;
  QString errorText() const;
  bool importEnabled() const { return deps_.importEnabled != nullptr && deps_.importEnabled->value(); }
  int personalCount();
  int practiceCount();
  QString personalCountText();
  QString practiceCountText();
  QVariantList personalRows();
  QVariantList practiceRows();
  QString personalQuery() const;
  QString practiceQuery() const;
  bool adding() const;
  int editingEntryId() const;
  int savingEntryId() const;
  bool screenHeld() const { return screen_ != nullptr; }
  int rowCount();
  QVariantList previewRows();
  QString importFileName() const;
  bool importPreviewRunning() const { return import_.previewRunning; }
  bool importRunning() const { return import_.importRunning; }
  QString importError() const { return QString::fromStdString(import_.error); }
  bool hasImportPreview() const { return import_.preview.has_value(); }
  QString importSummary() const;
  QVariantList importWords() const;
  bool canImport() const;

  // The import dialog opened or closed: its state starts over.
  Q_INVOKABLE void openImport();
  Q_INVOKABLE void closeImport();
  // The open-file dialog ("Text files", "txt"), then the preview of the
  // chosen file, which its upload reads from the file's path.
  Q_INVOKABLE void pickVocabularyFile();
  // The import of the same file, read from its path again for this upload
  // (a file changed since the preview goes up as it is now); `imported` on
  // success.
  Q_INVOKABLE void importVocabulary();

  // A page shows the dictionary from `open` to `close`.
  Q_INVOKABLE void open();
  Q_INVOKABLE void close();
  Q_INVOKABLE void setPersonalQuery(const QString& query);
  Q_INVOKABLE void setPracticeQuery(const QString& query);
  Q_INVOKABLE void startEditing(int entryId);
  Q_INVOKABLE void cancelEditing();
  Q_INVOKABLE void toggleGroup(const QString& groupKey);
  Q_INVOKABLE void refresh();
  // Each ends in its signal below.
  Q_INVOKABLE void addEntry(const QString& correctText, const QString& heardText);
  Q_INVOKABLE void saveEntry(int entryId, const QString& heardText, const QString& correctText);
  Q_INVOKABLE void deleteEntry(int entryId);
  Q_INVOKABLE void deleteEntries(const QVariantList& entryIds);
  // The spelling dialog's save; trims both texts, nothing when one is empty.
  Q_INVOKABLE void saveSpelling(int entryId, const QString& correctText, const QString& spelling);
  Q_INVOKABLE QString sharedSpellingHint(int otherSpellings) const;

  // The quick search's list for a query (trimmed here): a heading
  // ({heading, practice}) before each table's results ({entryId, matched,
  // correct, siteManaged}); the page's own queries play no part.
  Q_INVOKABLE QVariantList searchItems(const QString& query);
  // Brings an entry forward: a single personal entry starts editing, a
  // group expands (and ends any edit), a practice entry ends any edit. What
  // the page does next: {anchorId, spellingDialog (bool), entryId,
  // spelling, correct, otherSpellings}.
  Q_INVOKABLE QVariantMap revealEntry(int entryId, bool siteManaged);
  // The shell's search dialog (Ctrl+F) closed: with a result or none.
  Q_INVOKABLE void finishSearchDialog(bool chosen, int entryId, bool siteManaged);
  // The shell's Ctrl+F: shown by the open page; none when closed without a
  // choice, or when no page shows it.
  QCoro::Task<std::optional<DictionaryReveal>> showSearchDialog();

 signals:
  void changed();
  // A change failed while the page is open.
  void errorNotice(const QString& message);
  void addFinished(bool added);
  void saveFinished(bool saved);
  void spellingSaved(int entryId, bool saved);
  // The open page is to show the quick search for the shell.
  void searchDialogRequested();
  // A reveal request for the open page.
  void revealRequested(int entryId, bool siteManaged);
  void importChanged();
  // The import succeeded: the dialog closes with this notice.
  void imported(const QString& message);

 private:
  PersonalDictionaryScreenVm& screen();
  DictionaryErrorCallback notice();
  void runChange(std::function<QCoro::Task<bool>()> change, std::function<void(bool)> done);
  const std::vector<DictionaryRowView>& allRows();
  void takeReveal();
  void endSearchDialog(std::optional<DictionaryReveal> result);

  DictionaryPageDeps deps_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int opened_ = 0;
  std::unique_ptr<PersonalDictionaryScreenVm> screen_;
  // The home card's rows, without a page open; made again after a change.
  std::vector<DictionaryEnrichment> enrichments_;
  std::optional<std::vector<DictionaryRowView>> allRows_;
  uiruntime::ListenerId stateListener_ = 0;
  std::function<void()> stopEnrichments_;
  uiruntime::ListenerId expandedListener_ = 0;
  uiruntime::ListenerId importListener_ = 0;
  uiruntime::ListenerId screenListener_ = 0;
  uiruntime::ListenerId revealListener_ = 0;
  // The shell's search dialog waiting for its result.
  struct SearchWait;
  std::shared_ptr<SearchWait> searchWait_;
  struct ImportState {
    bool open = false;
    // Each opening is a new dialog: a late answer of an earlier one is
    // dropped.
    std::uint64_t opening = 0;
    struct ChosenFile {
      std::filesystem::path path;
      QString name;
    };
    std::optional<ChosenFile> file;
    std::optional<VocabularyImportPreview> preview;
    std::string error;
    bool previewRunning = false;
    bool importRunning = false;
  };
  ImportState import_;
  QCoro::Task<> pickAndPreview(std::uint64_t opening);
  QCoro::Task<> runImport(std::uint64_t opening);
};

}  // namespace app
