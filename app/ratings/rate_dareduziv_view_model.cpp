/*
 * Opens the rating form from a stored rating and carries the form's answer back out as a new one.
 * An existing rating becomes the draft that applyInitialDraft hands to the form; submitDraft
 * parses what the form returns and spawns submit, which builds the rating and sends it through
 * RateDareduzivViewModel to the shared submitter. A sentiment must be selected before a submission
 * goes out. The shown, submitting and alive flags decide what a send that finishes late may still
 * touch.
 */
#include "app/ratings/rate_dareduziv_view_model.h"

#include <stdexcept>

#include <QVariantList>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/controls/app_snackbar.h"
#include "base/unicode.h"

namespace app {
namespace {

constexpr std::u32string_view kPunctuation = U"Punctuation";
constexpr std::u32string_view kPunctuationLead = U"Punctuation. ";

}  // namespace

// Splits the punctuation flag back out of the comment. "Punctuation. Missing commas" gives the
// flag and "Missing commas", "Punctuation" alone gives the flag and an empty comment, and
// "Punctuation marks" matches neither form, so it stays whole with the flag off.
DareduzivFeedbackDraft draftOfRating(const std::optional<DareduzivRating>& rating) {
  if (!rating) return DareduzivFeedbackDraft();
  const Text comment(base::unicode::strip((*rating)->comment));
  bool punctuation = false;
  Text rest = comment;
  if (comment == kPunctuation) {
    punctuation = true;
    rest.clear();
  } else if (comment.starts_with(kPunctuationLead)) {
    punctuation = true;
    rest = Text(base::unicode::strip(TextView(comment).substr(kPunctuationLead.size())));
  }
  return DareduzivFeedbackDraft(
      {.categories = (*rating)->categories, .punctuationSelected = punctuation, .comment = std::move(rest)});
}

// Turns the submitter's outcome into a bool. On failure the message is logged and passed to
// onError, which may be empty.
QCoro::Task<bool> RateDareduzivViewModel::submit(DareduzivRating rating,
                                                 std::function<void(const std::string&)> onError) {
  QCoro::Task<Outcome<DareduzivRating>> sending = submitter_.submit(std::move(rating));
  const Outcome<DareduzivRating> stored = co_await std::move(sending);
  if (stored.ok()) co_return true;
  const std::string message = toUtf8(stored.failure().message());
  logging_.error("Failed to submit dictation rating", "RateDareduzivViewModel",
                 {.code = {}, .context = {}, .data = {},
                  .error = std::make_exception_ptr(std::runtime_error(message)), .stackTrace = {}});
  if (onError) onError(message);
  co_return false;
}

// The draft is built from the member existing_, because the parameter has been moved from by then.
// This relies on existing_ being declared before initial_.
RateDareduzivDialogModel::RateDareduzivDialogModel(Text sessionId, std::optional<DareduzivRating> existing,
                                                   RateDareduzivViewModel& viewModel, AppSnackbar& snackbar,
                                                   DetachedTasks& tasks, QObject* parent)
    : QObject(parent), sessionId_(std::move(sessionId)), existing_(std::move(existing)), viewModel_(viewModel),
      snackbar_(snackbar), tasks_(tasks), initial_(draftOfRating(existing_)) {
  if (existing_) selected_ = (*existing_)->sentiment;
}

// Submissions still running hold their own pointer to this flag and read it before touching the
// model again.
RateDareduzivDialogModel::~RateDareduzivDialogModel() { *alive_ = false; }

QString RateDareduzivDialogModel::sentiment() const {
  if (!selected_) return {};
  return *selected_ == DareduzivSentiment::positive ? QStringLiteral("positive") : QStringLiteral("negative");
}

QString RateDareduzivDialogModel::title() const {
  if (existing_) return QStringLiteral("Update your rating");
  if (!selected_) return QStringLiteral("Rate this dictation");
  return *selected_ == DareduzivSentiment::positive ? QStringLiteral("Great, what worked well?")
                                                    : QStringLiteral("Sorry, this wasn't right. What could improve?");
}

QString RateDareduzivDialogModel::submitLabel() const {
  return existing_ ? QStringLiteral("Update rating") : QStringLiteral("Send feedback");
}

// Any text but "positive" selects negative. While nothing is selected the comparison below is
// unequal, so the first choice is taken whichever it is.
void RateDareduzivDialogModel::chooseSentiment(const QString& sentiment) {
  const DareduzivSentiment chosen =
      sentiment == QStringLiteral("positive") ? DareduzivSentiment::positive : DareduzivSentiment::negative;
  if (selected_ == chosen) return;
  selected_ = chosen;
  emit changed();
}

// Categories travel as their member names, the same keys that submitDraft looks up on the way
// back.
void RateDareduzivDialogModel::applyInitialDraft(QObject* formModel) const {
  if (formModel == nullptr) return;
  QVariantList categories;
  for (const DareduzivFeedbackCategory category : initial_->categories) {
    const std::string_view key = memberName(category);
    categories << QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
  }
  const QVariantMap draft{{QStringLiteral("categories"), categories},
                          {QStringLiteral("punctuationSelected"), initial_->punctuationSelected},
                          {QStringLiteral("comment"), QString::fromStdU32String(initial_->comment)}};
  // Through the form model's own meta-object: the QML module holds its
  // own copy of the type.
  QMetaObject::invokeMethod(formModel, "setInitialDraftMap", Q_ARG(QVariantMap, draft));
}

// Does not stop a submission that is already running: the rating may still be stored, but submit
// then sees shown_ false and emits no second closed.
void RateDareduzivDialogModel::cancel() {
  if (!shown_) return;
  shown_ = false;
  emit closed(false);
}

// Category keys that match no member are dropped, and entries absent from the map read as no
// categories, false and an empty comment.
void RateDareduzivDialogModel::submitDraft(const QVariantMap& draft) {
  std::vector<DareduzivFeedbackCategory> categories;
  for (const QVariant& key : draft.value(QStringLiteral("categories")).toList()) {
    if (const auto category = memberByName<DareduzivFeedbackCategory>(key.toString().toStdString())) {
      categories.push_back(*category);
    }
  }
  DareduzivFeedbackDraft parsed({.categories = std::move(categories),
                                 .punctuationSelected = draft.value(QStringLiteral("punctuationSelected")).toBool(),
                                 .comment = draft.value(QStringLiteral("comment")).toString().toStdU32String()});
  // The flag is captured beside this so that the check reads no member of a model that may be
  // gone.
  tasks_.spawn([this, alive = alive_, parsed]() -> QCoro::Task<> {
    if (!*alive) co_return;
    co_await submit(parsed);
  });
}

QCoro::Task<> RateDareduzivDialogModel::submit(DareduzivFeedbackDraft draft) {
  // A second press during a send is ignored, and selected_ must hold a value because it is
  // dereferenced below.
  if (!shown_ || submitting_ || !selected_) co_return;
  const std::shared_ptr<bool> alive = alive_;
  submitting_ = true;
  emit changed();
  // The error callback gets the snackbar itself rather than this, so it needs nothing from the
  // dialog model.
  AppSnackbar* snackbar = &snackbar_;
  QCoro::Task<bool> sending = viewModel_.submit(ratingFromDraft(draft, *selected_, sessionId_),
                                                [snackbar](const std::string& message) {
                                                  // Shown even when the dialog has gone meanwhile.
                                                  snackbar->showError("Could not submit feedback", message);
                                                });
  const bool stored = co_await std::move(sending);
  // The local flag comes first, since shown_ is a member and cannot be read once the model is
  // destroyed.
  if (!*alive || !shown_) co_return;
  // Cleared on failure as well, so the form stays open and can be submitted again.
  submitting_ = false;
  emit changed();
  if (!stored) co_return;
  // Set before the signal, so a cancel called in response to closed does nothing.
  shown_ = false;
  emit closed(true);
  snackbar_.showSuccess("Thanks for the feedback");
}

}  // namespace app
