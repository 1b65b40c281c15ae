#include "app/macros/dictionary/personal_dictionary_page_model.h"

#include <algorithm>
#include <coroutine>
#include <stdexcept>
#include <utility>

#include "app/macros/dictionary/dictionary_row_editor.h"
#include "app/macros/dictionary/dictionary_rows.h"
#include "app/macros/dictionary/dictionary_texts.h"
#include "base/unicode.h"

namespace app {

// One waiting search dialog: its result once it closes.
struct PersonalDictionaryPageModel::SearchWait {
  bool done = false;
  std::optional<DictionaryReveal> result;
  std::coroutine_handle<> waiter;
  void finish(std::optional<DictionaryReveal> value) {
    if (done) return;
    done = true;
    result = value;
    if (waiter) std::exchange(waiter, nullptr).resume();
  }
  struct Awaiter {
    std::shared_ptr<SearchWait> wait;
    bool await_ready() const noexcept { return wait->done; }
    void await_suspend(std::coroutine_handle<> handle) { wait->waiter = handle; }
    std::optional<DictionaryReveal> await_resume() const { return wait->result; }
  };
};

namespace {

QString qText(TextView text) { return QString::fromStdString(toUtf8(text)); }
Text fromQ(const QString& text) { return toText(text.toStdString()); }

QString importInfoText(bool practice) {
  return QStringLiteral("Imported from ") +
         (practice ? QStringLiteral("your practice's vocabulary file") : QStringLiteral("a vocabulary file")) +
         QStringLiteral(". Alternate spellings were generated automatically to help recognize this term during "
                        "dictation.");
}

}  // namespace

QVariantMap dictionaryRowMap(const DictionaryRowView& row, const ExpandedDictionaryGroups& expanded,
                             const DictionaryScreenState& state) {
  const PersonalDictionaryEntry& entry = row->entry;
  const auto spellings = row->generatedMisspellings.view();
  const auto ids = row->entryIds.view();
  const bool several = spellings.size() > 1;
  const Text key = dictionaryGroupKey(entry);
  QVariantList spellingList;
  for (std::size_t i = 0; i < spellings.size() && i < ids.size(); ++i) {
    spellingList.push_back(QVariantMap{{"entryId", QVariant::fromValue(static_cast<int>(ids[i]))},
                                       {"text", qText(spellings[i])}});
  }
  QVariantList idList;
  for (const std::int64_t id : ids) idList.push_back(static_cast<int>(id));
  QString heardShown = spellings.empty() ? qText(row->misspelledDisplay) : qText(spellings.front());
  if (several) heardShown += QStringLiteral(" +") + QString::number(spellings.size() - 1);
  const int firstId = static_cast<int>(entry->id);
  return QVariantMap{
      {"firstId", firstId},
      {"groupKey", qText(key)},
      {"correct", qText(row->correctDisplay)},
      {"heard", qText(row->misspelledDisplay)},
      {"heardShown", heardShown},
      {"learned", row->isLearned},
      {"siteManaged", row->isSiteManaged},
      {"imported", row->isImportedFromFile},
      {"group", showsAsGroup(row)},
      {"several", several},
      {"expanded", several && expanded.holds(key)},
      {"spellings", spellingList},
      {"entryIds", idList},
      {"editing", state->editingEntryId == entry->id},
      {"saving", state->savingEntryId == entry->id},
      // What the edit fields and the spelling dialog start from: the
      // entry's own texts, not the enrichment's display.
      {"editHeard", qText(dictionaryMisspelledField(entry))},
      {"editCorrect", qText(dictionaryCorrectField(entry))},
      {"deleteGroupText", QString::fromStdString(deleteGroupText(row))},
      {"importInfo", importInfoText(row->isSiteManaged)},
  };
}

PersonalDictionaryPageModel::PersonalDictionaryPageModel(DictionaryPageDeps deps, QObject* parent)
    : QObject(parent), deps_(deps) {
  stateListener_ = deps_.dictionary.listenState([this](const DictionaryListState&) {
    allRows_.reset();
    emit changed();
  });
  if (deps_.enrichments) enrichments_ = deps_.enrichments();
  if (deps_.listenEnrichments) {
    stopEnrichments_ = deps_.listenEnrichments([this](const std::vector<DictionaryEnrichment>& enrichments) {
      enrichments_ = enrichments;
      allRows_.reset();
      if (screen_) screen_->setEnrichments(enrichments);
      emit changed();
    });
  }
  expandedListener_ = deps_.expanded.listen([this](const std::set<Text>&) { emit changed(); });
  if (deps_.importEnabled != nullptr) {
    importListener_ = deps_.importEnabled->listen([this](const bool&) { emit changed(); });
  }
  revealListener_ = deps_.reveal.listen([this](const std::optional<DictionaryReveal>& reveal) {
    if (reveal && opened_ > 0) takeReveal();
  });
}

PersonalDictionaryPageModel::~PersonalDictionaryPageModel() {
  *alive_ = false;
  endSearchDialog(std::nullopt);
  deps_.reveal.unlisten(revealListener_);
  if (screen_) screen_->unlisten(screenListener_);
  deps_.dictionary.unlisten(stateListener_);
  if (stopEnrichments_) stopEnrichments_();
  deps_.expanded.unlisten(expandedListener_);
  if (deps_.importEnabled != nullptr) deps_.importEnabled->unlisten(importListener_);
}

PersonalDictionaryScreenVm& PersonalDictionaryPageModel::screen() {
  if (!screen_) {
    screen_ = std::make_unique<PersonalDictionaryScreenVm>(deps_.dictionary, deps_.logging);
    screen_->setEnrichments(enrichments_);
    screenListener_ = screen_->listen([this] { emit changed(); });
  }
  return *screen_;
}

void PersonalDictionaryPageModel::open() {
  ++opened_;
  screen();
  emit changed();
  // A request made while no page was open.
  if (deps_.reveal.pending()) takeReveal();
}

void PersonalDictionaryPageModel::close() {
  if (opened_ > 0) --opened_;
  if (opened_ == 0) endSearchDialog(std::nullopt);
  if (opened_ == 0 && screen_ && !screen_->keepAliveHeld()) {
    screen_->unlisten(screenListener_);
    screen_.reset();
  }
  emit changed();
}

QString PersonalDictionaryPageModel::listKind() const {
  switch (deps_.dictionary.state().kind) {
    case DictionaryListState::Kind::loading: return QStringLiteral("loading");
    case DictionaryListState::Kind::data: return QStringLiteral("data");
    case DictionaryListState::Kind::error: return QStringLiteral("error");
  }
  return QStringLiteral("loading");
}

QString PersonalDictionaryPageModel::errorText() const {
  const DictionaryListState& state = deps_.dictionary.state();
  if (state.kind != DictionaryListState::Kind::error) return {};
  return QString::fromStdString(dictionaryLoadErrorText(state.failure.get()));
}

int PersonalDictionaryPageModel::personalCount() { return static_cast<int>(screen().personalRows().size()); }
int PersonalDictionaryPageModel::practiceCount() { return static_cast<int>(screen().practiceRows().size()); }
QString PersonalDictionaryPageModel::personalCountText() {
  return QString::fromStdString(dictionaryEntryCount(personalCount()));
}
QString PersonalDictionaryPageModel::practiceCountText() {
  return QString::fromStdString(dictionaryEntryCount(practiceCount()));
}

QVariantList PersonalDictionaryPageModel::personalRows() {
  QVariantList out;
  const DictionaryScreenState& state = screen().state();
  for (const DictionaryRowView* row : screen().filteredPersonalRows()) out.push_back(dictionaryRowMap(*row, deps_.expanded, state));
  return out;
}

QVariantList PersonalDictionaryPageModel::practiceRows() {
  QVariantList out;
  const DictionaryScreenState& state = screen().state();
  for (const DictionaryRowView* row : screen().filteredPracticeRows()) out.push_back(dictionaryRowMap(*row, deps_.expanded, state));
  return out;
}

const std::vector<DictionaryRowView>& PersonalDictionaryPageModel::allRows() {
  if (!allRows_) allRows_ = dictionaryRows(deps_.dictionary.entries(), dictionaryEnrichmentByEntryId(enrichments_));
  return *allRows_;
}

int PersonalDictionaryPageModel::rowCount() { return static_cast<int>(allRows().size()); }

QVariantList PersonalDictionaryPageModel::previewRows() {
  QVariantList out;
  const std::vector<DictionaryRowView>& rows = allRows();
  const DictionaryScreenState none;
  for (std::size_t i = 0; i < rows.size() && i < 4; ++i) out.push_back(dictionaryRowMap(rows[i], deps_.expanded, none));
  return out;
}

QString PersonalDictionaryPageModel::personalQuery() const {
  return screen_ ? qText(screen_->state()->personalSearchQuery) : QString();
}
QString PersonalDictionaryPageModel::practiceQuery() const {
  return screen_ ? qText(screen_->state()->practiceSearchQuery) : QString();
}
bool PersonalDictionaryPageModel::adding() const { return screen_ && screen_->state()->isAddingEntry; }
int PersonalDictionaryPageModel::editingEntryId() const {
  return screen_ && screen_->state()->editingEntryId ? static_cast<int>(*screen_->state()->editingEntryId) : -1;
}
int PersonalDictionaryPageModel::savingEntryId() const {
  return screen_ && screen_->state()->savingEntryId ? static_cast<int>(*screen_->state()->savingEntryId) : -1;
}

void PersonalDictionaryPageModel::setPersonalQuery(const QString& query) { screen().setPersonalSearchQuery(fromQ(query)); }
void PersonalDictionaryPageModel::setPracticeQuery(const QString& query) { screen().setPracticeSearchQuery(fromQ(query)); }
void PersonalDictionaryPageModel::startEditing(int entryId) { screen().startEditing(entryId); }
void PersonalDictionaryPageModel::cancelEditing() { screen().cancelEditing(); }
void PersonalDictionaryPageModel::toggleGroup(const QString& groupKey) { deps_.expanded.toggle(fromQ(groupKey)); }
void PersonalDictionaryPageModel::refresh() { deps_.dictionary.refresh(); }

DictionaryErrorCallback PersonalDictionaryPageModel::notice() {
  return [this, alive = alive_](const std::string& message) {
    if (*alive && opened_ > 0) emit errorNotice(QString::fromStdString(message));
  };
}

void PersonalDictionaryPageModel::runChange(std::function<QCoro::Task<bool>()> change, std::function<void(bool)> done) {
  deps_.detached.spawn([change = std::move(change), done = std::move(done), alive = alive_]() -> QCoro::Task<> {
    auto call = change();
    const bool ok = co_await std::move(call);
    if (*alive) done(ok);
  });
}

void PersonalDictionaryPageModel::addEntry(const QString& correctText, const QString& heardText) {
  PersonalDictionaryScreenVm* vm = &screen();
  runChange([vm, c = fromQ(correctText), h = fromQ(heardText), n = notice()] { return vm->addEntry(c, h, n); },
            [this](bool ok) { emit addFinished(ok); });
}

void PersonalDictionaryPageModel::saveEntry(int entryId, const QString& heardText, const QString& correctText) {
  PersonalDictionaryScreenVm* vm = &screen();
  runChange([vm, entryId, h = fromQ(heardText), c = fromQ(correctText), n = notice()] {
    return vm->saveEntry(entryId, h, c, n);
  }, [this](bool ok) { emit saveFinished(ok); });
}

void PersonalDictionaryPageModel::deleteEntry(int entryId) {
  PersonalDictionaryScreenVm* vm = &screen();
  runChange([vm, entryId, n = notice()] { return vm->deleteEntry(entryId, n); }, [](bool) {});
}

void PersonalDictionaryPageModel::deleteEntries(const QVariantList& entryIds) {
  std::vector<std::int64_t> ids;
  for (const QVariant& id : entryIds) ids.push_back(id.toLongLong());
  PersonalDictionaryScreenVm* vm = &screen();
  runChange([vm, ids = std::move(ids), n = notice()] { return vm->deleteEntries(ids, n); }, [](bool) {});
}

void PersonalDictionaryPageModel::saveSpelling(int entryId, const QString& correctText, const QString& spelling) {
  const Text correct = fromQ(correctText);
  const Text heard = fromQ(spelling);
  PersonalDictionaryVM* dictionary = &deps_.dictionary;
  runChange([dictionary, entryId, correct, heard, n = notice()] {
    return dictionary->updateEntry(correct, entryId, heard, n);
  }, [this, entryId](bool ok) { emit spellingSaved(entryId, ok); });
}

QVariantList PersonalDictionaryPageModel::searchItems(const QString& query) {
  const Text q(base::unicode::strip(fromQ(query)));
  QVariantList out;
  // The rows are matched once, without copies; each table keeps their order.
  const std::vector<const DictionaryRowView*> matched = matchingDictionaryRows(allRows(), q);
  for (const bool practice : {false, true}) {
    std::vector<const DictionaryRowView*> matches;
    for (const DictionaryRowView* row : matched) {
      if ((*row)->isSiteManaged == practice) matches.push_back(row);
    }
    if (matches.empty()) continue;
    out.push_back(QVariantMap{{"heading", practice ? QStringLiteral("Your Practice's Dictionary")
                                                    : QStringLiteral("Your Dictionary")},
                              {"practice", practice}});
    for (const DictionaryRowView* matchedRow : matches) {
      const DictionaryRowView& row = *matchedRow;
      const DictionarySearchMatch match = dictionarySearchMatch(row, q);
      out.push_back(QVariantMap{{"entryId", static_cast<int>(match.entryId)},
                                {"matched", qText(match.matchedText)},
                                {"correct", qText(row->correctDisplay)},
                                {"siteManaged", row->isSiteManaged}});
    }
  }
  return out;
}

QVariantMap PersonalDictionaryPageModel::revealEntry(int entryId, bool siteManaged) {
  const std::vector<DictionaryRowView> rows = allRows();
  const std::optional<std::size_t> at = dictionaryRowHolding(rows, entryId);
  const bool group = at && showsAsGroup(rows[*at]);
  if (!group) {
    if (siteManaged) screen().cancelEditing();
    else screen().startEditing(entryId);
    return QVariantMap{{"anchorId", at ? static_cast<int>(rows[*at]->entry->id) : entryId}, {"spellingDialog", false}};
  }
  const DictionaryRowView& row = rows[*at];
  screen().cancelEditing();
  deps_.expanded.expand(dictionaryGroupKey(row->entry));
  const auto ids = row->entryIds.view();
  const auto spellings = row->generatedMisspellings.view();
  const std::size_t position = static_cast<std::size_t>(std::find(ids.begin(), ids.end(), entryId) - ids.begin());
  const Text spelling = position < spellings.size() ? spellings[position] : row->misspelledDisplay;
  const PersonalDictionaryEntry& first = row->entry;
  return QVariantMap{{"anchorId", static_cast<int>(first->id)},
                     {"spellingDialog", !siteManaged},
                     {"entryId", entryId},
                     {"spelling", qText(spelling)},
                     {"correct", qText(first->correctTextCaseSensitive.value_or(first->correctText))},
                     {"otherSpellings", static_cast<int>(ids.size()) - 1}};
}

void PersonalDictionaryPageModel::takeReveal() {
  const std::optional<DictionaryReveal> reveal = deps_.reveal.take();
  if (reveal) emit revealRequested(static_cast<int>(reveal->entryId), reveal->isSiteManaged);
}

QCoro::Task<std::optional<DictionaryReveal>> PersonalDictionaryPageModel::showSearchDialog() {
  if (opened_ == 0) co_return std::nullopt;
  endSearchDialog(std::nullopt);
  auto wait = std::make_shared<SearchWait>();
  searchWait_ = wait;
  emit searchDialogRequested();
  SearchWait::Awaiter awaiter{wait};
  std::optional<DictionaryReveal> result = co_await awaiter;
  co_return result;
}

void PersonalDictionaryPageModel::finishSearchDialog(bool chosen, int entryId, bool siteManaged) {
  endSearchDialog(chosen ? std::optional(DictionaryReveal{entryId, siteManaged}) : std::nullopt);
}

void PersonalDictionaryPageModel::endSearchDialog(std::optional<DictionaryReveal> result) {
  if (std::shared_ptr<SearchWait> wait = std::exchange(searchWait_, nullptr)) wait->finish(result);
}

QString PersonalDictionaryPageModel::importFileName() const {
  return import_.file ? import_.file->name : QString();
}

QString PersonalDictionaryPageModel::importSummary() const {
  return import_.preview ? QString::fromStdString(vocabularyImportSummary(*import_.preview)) : QString();
}

QVariantList PersonalDictionaryPageModel::importWords() const {
  QVariantList out;
  if (!import_.preview) return out;
  for (const Text& word : (*import_.preview)->words) {
    out.push_back(QVariantMap{{"text", qText(word)}, {"isNew", isNewVocabularyWord(*import_.preview, word)}});
  }
  return out;
}

bool PersonalDictionaryPageModel::canImport() const {
  return import_.file && import_.preview && (*import_.preview)->newWordCount > 0 && !import_.previewRunning &&
         !import_.importRunning;
}

void PersonalDictionaryPageModel::openImport() {
  const std::uint64_t opening = import_.opening + 1;
  import_ = ImportState{};
  import_.open = true;
  import_.opening = opening;
  emit importChanged();
}

void PersonalDictionaryPageModel::closeImport() {
  const std::uint64_t opening = import_.opening + 1;
  import_ = ImportState{};
  import_.opening = opening;
  emit importChanged();
}

void PersonalDictionaryPageModel::pickVocabularyFile() {
  if (!import_.open || import_.previewRunning || import_.importRunning) return;
  deps_.detached.spawn([this, alive = alive_, opening = import_.opening]() -> QCoro::Task<> {
    if (*alive) co_await pickAndPreview(opening);
  });
}

QCoro::Task<> PersonalDictionaryPageModel::pickAndPreview(std::uint64_t opening) {
  auto alive = alive_;
  const auto current = [this, alive, opening] { return *alive && import_.open && import_.opening == opening; };
  std::optional<uiruntime::SelectedFile> chosen;
  try {
    if (deps_.files == nullptr) throw std::runtime_error("no file selector");
    auto picking = deps_.files->open_file(
        uiruntime::OpenFileOptions{.accepted = {{QStringLiteral("Text files"), {QStringLiteral("txt")}}},
                                   .initial_directory = {},
                                   .confirm_button_text = {}});
    chosen = co_await std::move(picking);
  } catch (const std::exception& error) {
    if (!current()) co_return;
    deps_.logging.warning(std::string("Vocabulary file picker failed: ") + error.what(), "ImportVocabularyDialog",
                          LogDetails{});
    import_.error = "Couldn't open the file picker. Try again.";
    emit importChanged();
    co_return;
  }
  if (!chosen || !current()) co_return;
  import_.file = ImportState::ChosenFile{.path = chosen->path.toStdString(), .name = chosen->name};
  import_.preview.reset();
  import_.error.clear();
  import_.previewRunning = true;
  emit importChanged();
  auto setError = [this, current](const std::string& message) {
    if (!current()) return;
    import_.error = message;
    emit importChanged();
  };
  auto previewing = deps_.dictionary.previewVocabulary(import_.file->path, setError);
  std::optional<VocabularyImportPreview> preview = co_await std::move(previewing);
  if (!current()) co_return;
  import_.preview = std::move(preview);
  import_.previewRunning = false;
  emit importChanged();
}

void PersonalDictionaryPageModel::importVocabulary() {
  if (!canImport()) return;
  deps_.detached.spawn([this, alive = alive_, opening = import_.opening]() -> QCoro::Task<> {
    if (*alive) co_await runImport(opening);
  });
}

QCoro::Task<> PersonalDictionaryPageModel::runImport(std::uint64_t opening) {
  auto alive = alive_;
  const auto current = [this, alive, opening] { return *alive && import_.open && import_.opening == opening; };
  import_.error.clear();
  import_.importRunning = true;
  emit importChanged();
  auto setError = [this, current](const std::string& message) {
    if (!current()) return;
    import_.error = message;
    emit importChanged();
  };
  auto importing = deps_.dictionary.importVocabulary(import_.file->path, setError);
  const std::optional<VocabularyImportResult> result = co_await std::move(importing);
  if (!current()) co_return;
  if (!result) {
    import_.importRunning = false;
    emit importChanged();
    co_return;
  }
  emit imported(QString::fromStdString(vocabularyImportedMessage((*result)->wordsImported)));
  closeImport();
}

QString PersonalDictionaryPageModel::sharedSpellingHint(int otherSpellings) const {
  return QString::fromStdString(app::sharedSpellingHint(otherSpellings));
}

}  // namespace app
