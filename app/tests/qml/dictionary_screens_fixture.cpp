/*
 * Runs the personal dictionary page over a fake repository whose answers a test queues ahead.
 * Asking for a page makes a fresh world with its first list answer queued; the script calls then
 * add answers for updates, creates, removals, previews and imports. An update can be held behind a
 * gate until the test releases it. Call counts, uploaded bytes and picker filters can be read
 * back. Before the first page the script calls do nothing, and the readers give zero or empty.
 */
#include "app/tests/qml/dictionary_screens_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QTemporaryDir>

#include "app/core/failures/failures.h"
#include "app/core/time/detached_tasks.h"
#include "app/macros/dictionary/dictionary_state_holders.h"
#include "app/macros/dictionary/personal_dictionary_page_model.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/macros/dictionary/dictionary_test_entries.h"
#include "app/tests/macros/dictionary/fake_dictionary_repository.h"
#include "uiruntime/plugins/file_selector/file_selector.h"

namespace {

// Only the keys present override the spec's defaults for the two case fields and `site`. A missing
// id becomes 0, and a missing `heard` or `correct` becomes empty text.
app::PersonalDictionaryEntry entryOf(const QVariantMap& map) {
  app::test::EntrySpec spec;
  spec.id = map.value("id").toLongLong();
  spec.heard = app::toText(map.value("heard").toString().toStdString());
  spec.correct = app::toText(map.value("correct").toString().toStdString());
  if (map.contains("heardCase")) spec.heardCase = app::toText(map.value("heardCase").toString().toStdString());
  if (map.contains("correctCase")) spec.correctCase = app::toText(map.value("correctCase").toString().toStdString());
  if (map.contains("site")) spec.site = map.value("site").toBool();
  // The spec keeps a bare pointer into this string, so it must stay alive until the entry is made.
  // An empty or missing source is passed as null.
  const std::string source = map.value("source").toString().toStdString();
  spec.source = source.empty() ? nullptr : source.c_str();
  return app::test::entry(spec);
}

std::vector<app::PersonalDictionaryEntry> entriesOf(const QVariantList& list) {
  std::vector<app::PersonalDictionaryEntry> out;
  for (const QVariant& item : list) out.push_back(entryOf(item.toMap()));
  return out;
}

// The kind serves as the message too, and an unlisted one falls through: "offline" gives an
// UnknownFailure with the message "offline".
app::FailurePtr failureOf(const QString& kind) {
  const app::Text message = app::toText(kind.toStdString());
  if (kind == "server") return std::make_shared<app::ServerFailure>(message);
  if (kind == "network") return std::make_shared<app::NetworkFailure>(message);
  if (kind == "unauthorized") return std::make_shared<app::UnauthorizedFailure>(message);
  return std::make_shared<app::UnknownFailure>(message);
}

// The open-file dialog: each pick answers the path chosen last, and
// records the filters it was asked with.
class ChosenFile final : public uiruntime::FileSelector {
 public:
  QCoro::Task<std::optional<uiruntime::SelectedFile>> open_file(uiruntime::OpenFileOptions options) override {
    // Recorded before the path is looked at, so a cancelled pick counts too. A group "Text" with
    // txt and csv is kept as "Text:txt,csv". An empty path stands for cancelling.
    for (const auto& group : options.accepted) filters.push_back(group.label + ":" + group.extensions.join(","));
    if (path.isEmpty()) co_return std::nullopt;
    co_return uiruntime::SelectedFile{path, QFileInfo(path).fileName()};
  }
  QString path;
  QStringList filters;
};

}  // namespace

// The page is declared last and so destroyed first, while the dictionary, groups, reveal request,
// tasks and files it was given still exist.
struct DictionaryScreensFixture::World {
  QTemporaryDir folder;
  ChosenFile files;
  app::test::RecordedLogging logging;
  app::test::FakeDictionaryRepository repository;
  app::DetachedTasks tasks;
  std::shared_ptr<app::test::ManualGate> loadGate = std::make_shared<app::test::ManualGate>();
  std::shared_ptr<app::test::ManualGate> updateGate;
  std::unique_ptr<app::PersonalDictionaryVM> dictionary;
  app::ExpandedDictionaryGroups expanded;
  app::DictionaryRevealRequest reveal;
  std::unique_ptr<app::PersonalDictionaryPageModel> page;
};

DictionaryScreensFixture::DictionaryScreensFixture() = default;
DictionaryScreensFixture::~DictionaryScreensFixture() = default;

QObject* DictionaryScreensFixture::newPage(const QVariantList& entries, const QString& failure) {
  // Ends the old page before the new world is made; assignment alone would build the new one
  // beside it. Pointers from an earlier call end here.
  world_.reset();
  world_ = std::make_unique<World>();
  World& w = *world_;
  // The answer is queued before the view model exists, so it is ready however early the first load
  // comes. No call in this fixture opens the load gate, which keeps a "loading" page in that
  // state.
  if (failure == "loading") {
    w.repository.lists.push_back({entriesOf(entries), w.loadGate});
  } else if (!failure.isEmpty()) {
    w.repository.lists.push_back({app::Outcome<std::vector<app::PersonalDictionaryEntry>>(failureOf(failure))});
  } else {
    w.repository.lists.push_back({entriesOf(entries)});
  }
  w.dictionary = std::make_unique<app::PersonalDictionaryVM>(w.repository, w.tasks, w.logging.service);
  w.page = std::make_unique<app::PersonalDictionaryPageModel>(app::DictionaryPageDeps{
      .dictionary = *w.dictionary,
      .expanded = w.expanded,
      .reveal = w.reveal,
      .detached = w.tasks,
      .logging = w.logging.service,
      .files = &w.files,
  });
  // The world owns the page; without this the QML engine could take the parentless object and
  // delete it.
  QQmlEngine::setObjectOwnership(w.page.get(), QQmlEngine::CppOwnership);
  return w.page.get();
}

void DictionaryScreensFixture::scriptUpdate(const QVariantMap& entry, bool hold) {
  if (!world_) return;
  // Only the latest gate is kept. A second call replaces it, with null when not holding, so an
  // earlier update still held can no longer be released through releaseUpdate().
  world_->updateGate = hold ? std::make_shared<app::test::ManualGate>() : nullptr;
  world_->repository.updates.push_back({entryOf(entry), world_->updateGate});
}

void DictionaryScreensFixture::scriptUpdateFailure(const QString& message) {
  if (!world_) return;
  // The stored gate is left alone, so an update held before this call can still be released.
  world_->repository.updates.push_back(
      {app::Outcome<app::PersonalDictionaryEntry>(app::makeFailure<app::ServerFailure>(message.toStdString()))});
}

void DictionaryScreensFixture::releaseUpdate() {
  if (world_ && world_->updateGate) world_->updateGate->open();
}

void DictionaryScreensFixture::scriptCreate(const QVariantMap& entry) {
  if (world_) world_->repository.creates.push_back({entryOf(entry)});
}

void DictionaryScreensFixture::scriptRemove() {
  if (world_) world_->repository.removes.push_back({app::Outcome<app::Unit>(app::Unit{})});
}

void DictionaryScreensFixture::scriptList(const QVariantList& entries) {
  if (world_) world_->repository.lists.push_back({entriesOf(entries)});
}

int DictionaryScreensFixture::listCalls() const { return world_ ? world_->repository.listCalls : 0; }

int DictionaryScreensFixture::updateCalls() const {
  return world_ ? world_->repository.updateCalls : 0;
}

// The file lives in the world's temporary folder, which goes with the world, so write it after
// newPage() and again after the next one. Empty when the file cannot be opened.
QString DictionaryScreensFixture::writeFile(const QString& name, const QString& text) {
  if (!world_) return {};
  const QString path = world_->folder.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(text.toUtf8());
  return path;
}

void DictionaryScreensFixture::chooseFile(const QString& path) {
  if (world_) world_->files.path = path;
}

void DictionaryScreensFixture::scriptPreview(const QStringList& words, const QStringList& existing, int newWordCount) {
  if (!world_) return;
  std::vector<app::Text> all;
  std::vector<app::Text> present;
  for (const QString& w : words) all.push_back(app::toText(w.toStdString()));
  for (const QString& w : existing) present.push_back(app::toText(w.toStdString()));
  app::VocabularyImportPreviewFields f;
  f.words = app::List<app::Text>(std::move(all));
  f.existingWords = app::List<app::Text>(std::move(present));
  // The total follows from `words`, but the new count is taken as given and not worked out from
  // `existing`: for three words with one existing, the test must itself pass 2.
  f.wordCount = words.size();
  f.newWordCount = newWordCount;
  world_->repository.previews.push_back({app::VocabularyImportPreview(std::move(f))});
}

void DictionaryScreensFixture::scriptImport(int wordsImported) {
  if (!world_) return;
  app::VocabularyImportResultFields f;
  f.wordsImported = wordsImported;
  world_->repository.imports.push_back({app::VocabularyImportResult(std::move(f))});
  // An empty list is queued along with the result, so a list load after the import has an answer.
  // A scriptList() call made later queues its entries behind this one.
  world_->repository.lists.push_back({std::vector<app::PersonalDictionaryEntry>{}});
}

QStringList DictionaryScreensFixture::uploads() const {
  QStringList out;
  if (!world_) return out;
  // Decoded as UTF-8, the encoding writeFile() writes, so an upload can be compared with the text
  // given there.
  for (const std::string& bytes : world_->repository.uploads) out.push_back(QString::fromStdString(bytes));
  return out;
}

QStringList DictionaryScreensFixture::pickFilters() const { return world_ ? world_->files.filters : QStringList(); }
