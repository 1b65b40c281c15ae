#pragma once
// The macro library screen's model: the loaded list filtered, sorted and
// paged by the library state, the filter menus' choices, the texts of the
// list area and the pager, and the actions the screen calls. Its state
// starts afresh with each screen (a model per opening).
#include <optional>

#include <QObject>
#include <QString>
#include <QVariantList>

#include "app/macros/macro_library.h"
#include "app/macros/macro_view_model.h"

namespace app {

QString macroSourceLabel(MacroSource source);
QString macroStatusLabel(MacroLibraryStatus status);
// "Failed to load macros. " and a hint chosen by the failure's kind.
QString macroLoadErrorText(const Failure& failure);
// "1 record", "N records".
QString macroRecordsText(std::int64_t total);
// "Page 2/5".
QString macroPageText(std::int64_t page, std::int64_t pageCount);

class MacroLibraryScreenModel : public QObject {
  Q_OBJECT
  // The list area: loading, the error text, the empty texts or the table.
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  // One map a row: id, trigger, content, source, statusLabel,
  // statusExplanation, conflict, muted.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(QString query READ query NOTIFY changed)
  Q_PROPERTY(QString sortColumn READ sortColumn NOTIFY changed)
  Q_PROPERTY(bool sortDescending READ sortDescending NOTIFY changed)
  Q_PROPERTY(int page READ page NOTIFY changed)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)
  Q_PROPERTY(QString recordsText READ recordsText NOTIFY changed)
  Q_PROPERTY(QString pageText READ pageText NOTIFY changed)
  // "Source: All", "Status: Trigger conflict".
  Q_PROPERTY(QString sourceButtonText READ sourceButtonText NOTIFY changed)
  Q_PROPERTY(QString statusButtonText READ statusButtonText NOTIFY changed)
  // The menus' entries after their empty choice: {value, label, checked};
  // value -1 is the empty choice.
  Q_PROPERTY(QVariantList sourceOptions READ sourceOptions NOTIFY changed)
  Q_PROPERTY(QVariantList statusOptions READ statusOptions NOTIFY changed)

 public:
  explicit MacroLibraryScreenModel(MacroViewModel& viewModel, QObject* parent = nullptr);
  ~MacroLibraryScreenModel() override;

  bool loading() const;
  QString errorText() const;
  QString emptyText() const;
  QVariantList rows() const { return rows_; }
  QString query() const { return QString::fromStdU32String(state_->query); }
  QString sortColumn() const;
  bool sortDescending() const { return state_->sortDescending; }
  int page() const { return static_cast<int>(page_.page); }
  int pageCount() const { return static_cast<int>(page_.pageCount); }
  QString recordsText() const { return macroRecordsText(page_.total); }
  QString pageText() const { return macroPageText(page_.page, page_.pageCount); }
  QString sourceButtonText() const;
  QString statusButtonText() const;
  QVariantList sourceOptions() const;
  QVariantList statusOptions() const;
  const MacroLibraryState& state() const { return state_; }

  Q_INVOKABLE void setQuery(const QString& query);
  // -1: every source (status).
  Q_INVOKABLE void setSourceFilter(int source);
  Q_INVOKABLE void setStatusFilter(int status);
  // "trigger" or "source".
  Q_INVOKABLE void toggleSort(const QString& column);
  Q_INVOKABLE void setPage(int page);
  Q_INVOKABLE void retry();
  // The editor for a macro, or for a new one ("new").
  Q_INVOKABLE void openMacro(int macroId) { emit openEditor(QString::number(macroId)); }
  Q_INVOKABLE void createMacro() { emit openEditor(QStringLiteral("new")); }

 signals:
  void changed();
  void openEditor(const QString& routeId);

 private:
  void apply(MacroLibraryState state);
  void recompute();
  const std::vector<Macro>& all() const;

  MacroViewModel& viewModel_;
  uiruntime::ListenerId listener_ = 0;
  MacroLibraryState state_;
  // The keys of the list as it stands, made again when it changes.
  MacroLibraryIndex index_;
  MacroLibraryPage page_;
  QVariantList rows_;
};

// The home screen's "Macros" card: the voice list by spoken trigger, 12 a
// page; the page survives reloads and is clamped to the last one.
class HomeMacrosCardModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  // {id, trigger} of the page's macros.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  // "37 macros".
  Q_PROPERTY(QString countText READ countText NOTIFY changed)
  Q_PROPERTY(QString pageText READ pageText NOTIFY changed)
  Q_PROPERTY(int page READ page NOTIFY changed)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)

 public:
  explicit HomeMacrosCardModel(MacroViewModel& viewModel, QObject* parent = nullptr);
  ~HomeMacrosCardModel() override;

  bool loading() const { return !viewModel_.state().macros && !viewModel_.state().error; }
  QString errorText() const;
  bool empty() const { return viewModel_.state().macros && sorted_.empty(); }
  QVariantList rows() const;
  QString countText() const { return QString::number(sorted_.size()) + QStringLiteral(" macros"); }
  QString pageText() const;
  int page() const { return static_cast<int>(shown_.page); }
  int pageCount() const { return static_cast<int>(shown_.pageCount); }

  Q_INVOKABLE void setPage(int page);

 signals:
  void changed();

 private:
  void recompute();

  MacroViewModel& viewModel_;
  uiruntime::ListenerId listener_ = 0;
  std::int64_t page_ = 1;
  std::vector<Macro> sorted_;
  HomeMacrosPage shown_;
};

// The "Some macros share a name" card: the groups of macros that are on and
// answer to one name, and the card's body for them; not shown without any.
class DuplicateMacroNamesModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString body READ body NOTIFY changed)
  // {name, count} of each group.
  Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)

 public:
  explicit DuplicateMacroNamesModel(MacroViewModel& viewModel, QObject* parent = nullptr);
  ~DuplicateMacroNamesModel() override;

  bool shown() const { return !groups_.empty(); }
  QString title() const { return QStringLiteral("Some macros share a name"); }
  QString body() const { return body_; }
  QVariantList groups() const;

 signals:
  void changed();

 private:
  void recompute();

  MacroViewModel& viewModel_;
  uiruntime::ListenerId listener_ = 0;
  std::vector<DuplicateMacroGroup> groups_;
  QString body_;
};

}  // namespace app
