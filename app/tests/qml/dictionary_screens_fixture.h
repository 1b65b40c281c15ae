#pragma once
// The dictionary screens' world for the Qt Quick tests: the page's model
// over a scripted repository. A fresh world per newPage().
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class DictionaryScreensFixture : public QObject {
  Q_OBJECT

 public:
  DictionaryScreensFixture();
  ~DictionaryScreensFixture() override;

  // Entries as maps: id, heard, correct and, when given, heardCase,
  // correctCase, site (bool) and source. `failure`: none when empty, else
  // the failure kind the load ends with ("server", "network", ...);
  // "loading": the load never ends.
  Q_INVOKABLE QObject* newPage(const QVariantList& entries, const QString& failure);
  // The next update answers this entry; `hold`: only once released.
  Q_INVOKABLE void scriptUpdate(const QVariantMap& entry, bool hold);
  Q_INVOKABLE void scriptUpdateFailure(const QString& message);
  Q_INVOKABLE void releaseUpdate();
  Q_INVOKABLE void scriptCreate(const QVariantMap& entry);
  // The next delete succeeds.
  Q_INVOKABLE void scriptRemove();
  // The next list the repository answers (after a change or a retry).
  Q_INVOKABLE void scriptList(const QVariantList& entries);
  Q_INVOKABLE int listCalls() const;
  Q_INVOKABLE int updateCalls() const;
  // A file of this text in the world's folder, and the path the next
  // open-file dialog answers (empty: the user cancels).
  Q_INVOKABLE QString writeFile(const QString& name, const QString& text);
  Q_INVOKABLE void chooseFile(const QString& path);
  Q_INVOKABLE void scriptPreview(const QStringList& words, const QStringList& existing, int newWordCount);
  Q_INVOKABLE void scriptImport(int wordsImported);
  // The bytes each preview and import sent, in order.
  Q_INVOKABLE QStringList uploads() const;
  Q_INVOKABLE QStringList pickFilters() const;

 private:
  struct World;
  std::unique_ptr<World> world_;
};
