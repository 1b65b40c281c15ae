/*
 * Presents the macro view model's list to Qt's property system through three models: the library
 * table, the home card and the duplicate names card. Each model computes its values once on
 * construction and again whenever its listener is called, then emits changed() so that bound
 * properties are read anew. The models hold the view model by reference, so it must outlive them,
 * and they remove their listeners on destruction. In the library model, user actions build a new
 * state and pass through apply().
 */
#include "app/macros/macro_library_screen_model.h"

#include <QVariantMap>

#include "app/macros/macro_editor.h"
#include "app/macros/macro_facts.h"

namespace app {
namespace {

// A static list lets all() return a reference even before anything is loaded; a temporary would
// dangle.
const std::vector<Macro>& noMacros() {
  static const std::vector<Macro> none;
  return none;
}

QVariantMap option(int value, const QString& label, bool checked) {
  return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label},
                     {QStringLiteral("checked"), checked}};
}

}  // namespace

QString macroSourceLabel(MacroSource source) {
  switch (source) {
    case MacroSource::orbisk:
      return QStringLiteral("Orbisk");
    case MacroSource::dareduziv:
      return QStringLiteral("Dareduziv");
    // External shares the final return with any value outside the enum, which is possible because
    // setSourceFilter casts a plain int.
    case MacroSource::external:
      break;
  }
  return QStringLiteral("External");
}

QString macroStatusLabel(MacroLibraryStatus status) {
  return status == MacroLibraryStatus::triggerConflict ? QStringLiteral("Trigger conflict")
                                                       : QStringLiteral("Turned off");
}

QString macroLoadErrorText(const Failure& failure) {
  // Stays as the hint when the failure is none of the kinds tested below.
  QString hint = QStringLiteral("Please try again.");
  if (dynamic_cast<const UnauthorizedFailure*>(&failure) != nullptr) {
    hint = QStringLiteral("Sign in again, then retry.");
  } else if (dynamic_cast<const NetworkFailure*>(&failure) != nullptr) {
    hint = QStringLiteral("Check your connection, then retry.");
  } else if (dynamic_cast<const ServerFailure*>(&failure) != nullptr) {
    hint = QStringLiteral("The server had a problem. Try again in a moment.");
  }
  return QStringLiteral("Failed to load macros. ") + hint;
}

QString macroRecordsText(std::int64_t total) {
  return total == 1 ? QStringLiteral("1 record") : QString::number(total) + QStringLiteral(" records");
}

// `page` counts from 0, so page 1 of 5 reads "Page 2/5".
QString macroPageText(std::int64_t page, std::int64_t pageCount) {
  return QStringLiteral("Page ") + QString::number(page + 1) + QLatin1Char('/') + QString::number(pageCount);
}

MacroLibraryScreenModel::MacroLibraryScreenModel(MacroViewModel& viewModel, QObject* parent)
    : QObject(parent), viewModel_(viewModel) {
  // The index must be rebuilt before recompute(): its positions belong to the list it was built
  // from, and with a shorter new list old positions could run past the end.
  listener_ = viewModel_.listen([this] {
    index_ = MacroLibraryIndex(all());
    recompute();
  });
  // Fills the model from the state as it stands, without waiting for the first notification.
  index_ = MacroLibraryIndex(all());
  recompute();
}

// The listener captures `this`, so it must not stay registered once the model is gone.
MacroLibraryScreenModel::~MacroLibraryScreenModel() { viewModel_.unlisten(listener_); }

// Returns a reference into the view model's state, or to the shared empty list, so callers should
// use it at once and not keep it.
const std::vector<Macro>& MacroLibraryScreenModel::all() const {
  return viewModel_.state().macros ? *viewModel_.state().macros : noMacros();
}

// A retry counts as loading even when a list or an error is still held; otherwise loading lasts
// until one of the two arrives.
bool MacroLibraryScreenModel::loading() const {
  const MacroListState& state = viewModel_.state();
  return state.retrying || (!state.macros && !state.error);
}

// The old error is hidden during a retry. It is shown even if a list is held as well, unlike on
// the home card.
QString MacroLibraryScreenModel::errorText() const {
  return viewModel_.state().error && !loading() ? macroLoadErrorText(*viewModel_.state().error) : QString();
}

QString MacroLibraryScreenModel::emptyText() const {
  if (loading() || !errorText().isEmpty()) return {};
  // The whole list is tested before the filtered total, since an empty list also has a total of 0
  // and would otherwise be blamed on the search.
  if (all().empty()) return QStringLiteral("No macros yet.");
  if (page_.total == 0) return QStringLiteral("No matches. Try a different search or filter.");
  return {};
}

QString MacroLibraryScreenModel::sortColumn() const {
  return state_->sortColumn == MacroLibrarySortColumn::source ? QStringLiteral("source") : QStringLiteral("trigger");
}

QString MacroLibraryScreenModel::sourceButtonText() const {
  return QStringLiteral("Source: ") +
         (state_->sourceFilter ? macroSourceLabel(*state_->sourceFilter) : QStringLiteral("All"));
}

QString MacroLibraryScreenModel::statusButtonText() const {
  return QStringLiteral("Status: ") +
         (state_->statusFilter ? macroStatusLabel(*state_->statusFilter) : QStringLiteral("All"));
}

// Choices come from the whole list, not the filtered one, so picking one source does not remove
// the others from the menu. Comparing the optional filter with a source gives false when no filter
// is set, which leaves only the -1 entry checked.
QVariantList MacroLibraryScreenModel::sourceOptions() const {
  QVariantList out{option(-1, QStringLiteral("All sources"), !state_->sourceFilter)};
  for (const MacroSource source : availableSourceFilters(all())) {
    out.push_back(option(static_cast<int>(source), macroSourceLabel(source), state_->sourceFilter == source));
  }
  return out;
}

QVariantList MacroLibraryScreenModel::statusOptions() const {
  QVariantList out{option(-1, QStringLiteral("All statuses"), !state_->statusFilter)};
  // As with the sources, a status is offered only if some macro in the whole list has it.
  for (const MacroLibraryStatus status : availableStatusFilters(all())) {
    out.push_back(option(static_cast<int>(status), macroStatusLabel(status), state_->statusFilter == status));
  }
  return out;
}

void MacroLibraryScreenModel::apply(MacroLibraryState state) {
  state_ = std::move(state);
  recompute();
}

void MacroLibraryScreenModel::setQuery(const QString& query) {
  // Setting the same text again would otherwise send the list back to its first page and emit
  // changed(). The raw texts are compared, so an added space counts as a change.
  if (query.toStdU32String() == state_->query) return;
  apply(withQuery(state_, query.toStdU32String()));
}

void MacroLibraryScreenModel::setSourceFilter(int source) {
  // Takes the `value` of an entry from sourceOptions(): the enum's number, or a negative number
  // for no filter.
  apply(withSourceFilter(state_, source < 0 ? std::nullopt : std::optional(static_cast<MacroSource>(source))));
}

void MacroLibraryScreenModel::setStatusFilter(int status) {
  apply(withStatusFilter(state_, status < 0 ? std::nullopt : std::optional(static_cast<MacroLibraryStatus>(status))));
}

void MacroLibraryScreenModel::toggleSort(const QString& column) {
  // Any name other than "source" sorts by trigger. The app:: prefix is needed because this
  // method's own name hides the free function.
  apply(app::toggleSort(state_, column == QStringLiteral("source") ? MacroLibrarySortColumn::source
                                                                    : MacroLibrarySortColumn::trigger));
}

// Takes a page counted from 0, although pageText() shows it counted from 1.
void MacroLibraryScreenModel::setPage(int page) { apply(withPage(state_, page)); }

void MacroLibraryScreenModel::retry() {
  viewModel_.retryDetached();
}

void MacroLibraryScreenModel::recompute() {
  // page_ holds the clamped page, while state_ keeps the one asked for: asking for page 9 of 3
  // shows page 2, and 9 stays in the state.
  page_ = paginateMacros(all(), index_.filterAndSort(state_), state_->page);
  rows_.clear();
  for (const Macro& m : page_.items) {
    const std::optional<MacroLibraryStatus> status = libraryStatusOf(m);
    const std::optional<MacroStatusNotice> notice = macroStatusNotice(m);
    QString content = QString::fromStdU32String(m->text);
    // The pair goes first so that "a\r\nb" becomes "a b" with one space; replacing the single
    // characters first would leave two.
    content.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    content.replace(QLatin1Char('\n'), QLatin1Char(' '));
    content.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // Either status mutes the row, while `conflict` follows the notice and is false without one.
    rows_.push_back(QVariantMap{
        {QStringLiteral("id"), static_cast<qlonglong>(m->id)},
        {QStringLiteral("trigger"), QString::fromStdU32String(spokenTrigger(m))},
        {QStringLiteral("content"), content},
        {QStringLiteral("source"), macroSourceLabel(macroSourceOf(m))},
        {QStringLiteral("statusLabel"), status ? macroStatusLabel(*status) : QString()},
        {QStringLiteral("statusExplanation"), notice ? notice->text : QString()},
        {QStringLiteral("conflict"), notice && notice->conflict},
        {QStringLiteral("muted"), status.has_value()},
    });
  }
  // Comes last, so that slots reading the properties see page_ and rows_ from the same pass.
  emit changed();
}

HomeMacrosCardModel::HomeMacrosCardModel(MacroViewModel& viewModel, QObject* parent)
    : QObject(parent), viewModel_(viewModel) {
  listener_ = viewModel_.listen([this] { recompute(); });
  recompute();
}

HomeMacrosCardModel::~HomeMacrosCardModel() { viewModel_.unlisten(listener_); }

QString HomeMacrosCardModel::errorText() const {
  // A list already held wins over an error, so the card keeps its rows when both are present.
  if (viewModel_.state().macros || !viewModel_.state().error) return {};
  return QStringLiteral("Macros could not be loaded. Try again in a moment.");
}

QVariantList HomeMacrosCardModel::rows() const {
  QVariantList out;
  for (const Macro& m : shown_.rows) {
    out.push_back(QVariantMap{{QStringLiteral("id"), static_cast<qlonglong>(m->id)},
                              {QStringLiteral("trigger"), QString::fromStdU32String(spokenTrigger(m))}});
  }
  return out;
}

QString HomeMacrosCardModel::pageText() const {
  // Home pages already count from 1, so nothing is added here.
  return QStringLiteral("Page ") + QString::number(shown_.page) + QLatin1Char('/') + QString::number(shown_.pageCount);
}

void HomeMacrosCardModel::setPage(int page) {
  page_ = page;
  recompute();
}

// page_ keeps the requested page and only shown_ is clamped. With page 3 requested, a list that
// shrinks to one page shows page 1, and page 3 returns when the list is long enough again.
void HomeMacrosCardModel::recompute() {
  sorted_ = viewModel_.state().macros ? homeMacros(*viewModel_.state().macros) : std::vector<Macro>();
  shown_ = homeMacrosPage(sorted_, page_);
  emit changed();
}

DuplicateMacroNamesModel::DuplicateMacroNamesModel(MacroViewModel& viewModel, QObject* parent)
    : QObject(parent), viewModel_(viewModel) {
  listener_ = viewModel_.listen([this] { recompute(); });
  recompute();
}

DuplicateMacroNamesModel::~DuplicateMacroNamesModel() { viewModel_.unlisten(listener_); }

QVariantList DuplicateMacroNamesModel::groups() const {
  QVariantList out;
  for (const DuplicateMacroGroup& g : groups_) {
    // The name is the group's first trigger as written, not the normalised key, and the count
    // includes that first macro.
    out.push_back(QVariantMap{{QStringLiteral("name"), QString::fromStdU32String(g.name)},
                              {QStringLiteral("count"), static_cast<int>(g.macros.size())}});
  }
  return out;
}

void DuplicateMacroNamesModel::recompute() {
  const std::optional<std::vector<Macro>>& macros = viewModel_.state().macros;
  // The body is built from groups_, so the groups must be set first; without a list both end up
  // empty and shown() is false.
  groups_ = macros ? findDuplicateMacroGroups(*macros) : std::vector<DuplicateMacroGroup>();
  body_ = QString::fromStdString(duplicateMacroNamesMessage(groups_));
  emit changed();
}

}  // namespace app
