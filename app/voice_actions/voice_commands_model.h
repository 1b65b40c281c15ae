#pragma once
// The voice-command reference sheet's state: the search text, the chosen
// category, the sections the search leaves and the texts around them. Kept
// while the page's branch is kept.
#include <QObject>
#include <QVariantList>

namespace app {

class VoiceCommandsModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(QString selectedCategoryId READ selectedCategoryId NOTIFY selectionChanged)
  // All five categories, never filtered: {id, title, icon}.
  Q_PROPERTY(QVariantList categories READ categories CONSTANT)
  // {id, title, icon, countLabel, commands: [{phrase, description}]}.
  Q_PROPERTY(QVariantList sections READ sections NOTIFY queryChanged)
  Q_PROPERTY(bool hasResults READ hasResults NOTIFY queryChanged)
  Q_PROPERTY(QString noResultsText READ noResultsText NOTIFY queryChanged)

 public:
  explicit VoiceCommandsModel(QObject* parent = nullptr);

  QString query() const { return query_; }
  void setQuery(const QString& query);
  QString selectedCategoryId() const { return selected_; }
  QVariantList categories() const;
  QVariantList sections() const;
  bool hasResults() const;
  QString noResultsText() const;

  // Highlights the category; the index of its section to scroll to, or -1
  // when the search hides every command of it.
  Q_INVOKABLE int selectCategory(const QString& id);

 signals:
  void queryChanged();
  void selectionChanged();

 private:
  QString query_;
  QString selected_;
};

}  // namespace app
