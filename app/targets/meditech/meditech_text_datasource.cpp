#include "app/targets/meditech/meditech_text_datasource.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/store/records/text.h"
#include "app/targets/placeholder_search.h"

namespace app {

namespace {

using meditech::MeditechRange;

SelectionByTextResult notSelected() { return SelectionByTextResult({.selected = false, .strategy = SelectionByTextStrategy::none}); }

std::string orNone(const std::optional<std::string>& text) { return text ? *text : std::string("none"); }

}  // namespace

MeditechTextDatasource::MeditechTextDatasource(meditech::MeditechBridgeBase& bridge, FieldNavigationBridge& navigation,
                                               std::shared_ptr<TextDatasource> companion, DetachedTasks& tasks,
                                               LoggingService* logging, MeditechSelectionAccount* account)
    : bridge_(bridge),
      companion_(std::move(companion)),
      logging_(logging),
      account_(account),
      intercept_(navigation, tasks) {
  // The interception resends itself on a connect; these only forget the
  // control, whatever the report says.
  focusSubscription_ = bridge_.listenFocus([this](const meditech::MeditechFocusEvent&) { cachedControlId_.reset(); });
  connectionSubscription_ = bridge_.listenConnection([this](bool) { cachedControlId_.reset(); });
}

QCoro::Task<std::optional<std::string>> MeditechTextDatasource::currentControl() {
  co_return co_await bridge_.getCurrentControl();
}

QCoro::Task<std::optional<std::string>> MeditechTextDatasource::freshControlId() {
  std::optional<std::string> id = co_await currentControl();
  cachedControlId_ = id;
  co_return id;
}

QCoro::Task<std::optional<std::string>> MeditechTextDatasource::controlId() {
  if (cachedControlId_) {
    // A copy: the task's return would move out of the member itself.
    std::optional<std::string> cached = cachedControlId_;
    co_return cached;
  }
  co_return co_await freshControlId();
}

QCoro::Task<bool> MeditechTextDatasource::simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) {
  QCoro::Task<bool> forwarded = companion_->simulateKeyPress(vkCode, alt, ctrl, shift);
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> MeditechTextDatasource::simulateKeyPressBatch(int vkCode, int count, bool alt, bool ctrl, bool shift) {
  QCoro::Task<bool> forwarded = companion_->simulateKeyPressBatch(vkCode, count, alt, ctrl, shift);
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> MeditechTextDatasource::setTabInterceptActive(bool active) {
  co_return co_await intercept_.setTabInterceptActive(active);
}

QCoro::Task<bool> MeditechTextDatasource::setMacroMode(bool active) {
  co_return co_await intercept_.setMacroModeActive(active);
}

QCoro::Task<bool> MeditechTextDatasource::setFieldNavigationKeys(FieldNavigationKeys keys) {
  co_return co_await intercept_.setKeys(std::move(keys));
}

QCoro::Task<bool> MeditechTextDatasource::tabNavigate(bool forward) {
  QCoro::Task<bool> forwarded = companion_->tabNavigate(forward);
  co_return co_await std::move(forwarded);
}

QCoro::Task<std::optional<FocusedTextInfo>> MeditechTextDatasource::getFocusedTextInfo(std::optional<std::int64_t>,
                                                                                     std::optional<std::int64_t>,
                                                                                     bool) {
  const std::optional<std::string> id = co_await controlId();
  if (!id) co_return std::nullopt;
  co_return co_await meditech::readFocusedTextInfo(bridge_, *id);
}

QCoro::Task<bool> MeditechTextDatasource::setSelection(std::int64_t start, std::int64_t end, std::optional<Text>) {
  const std::optional<std::string> id = co_await controlId();
  if (!id) co_return false;
  // The extent is signed: a selection from a later offset to an earlier one
  // runs backwards, as the extension's own ranges do.
  co_return co_await bridge_.setRange(*id, start, end - start);
}

QCoro::Task<SelectionByTextResult> MeditechTextDatasource::setSelectionByText(SelectionByTextQuery query) {
  const std::optional<std::string> id = co_await controlId();
  if (!id) co_return notSelected();
  const std::optional<Text> text = co_await bridge_.read(*id);
  if (!text) co_return notSelected();
  const auto length = static_cast<std::int64_t>(text->size());
  const std::int64_t from = std::max<std::int64_t>(query.targetStart.value_or(query.start), 0);
  // A start past the end of the field is the caller's mistake, not a miss:
  // the caller's text automation reports it as the failure it is.
  if (from > length) {
    throw std::out_of_range("search start " + std::to_string(from) + " lies past the end of the field (" +
                            std::to_string(length) + " characters)");
  }
  const std::size_t found = text->find(query.text, static_cast<std::size_t>(from));
  if (found == Text::npos) co_return notSelected();
  const bool selected =
      co_await bridge_.setRange(*id, static_cast<std::int64_t>(found), static_cast<std::int64_t>(query.text.size()));
  co_return SelectionByTextResult(
      {.selected = selected, .strategy = SelectionByTextStrategy::browserFindText, .exactTextVerified = true});
}

QCoro::Task<std::optional<FocusedTextInfo>> MeditechTextDatasource::selectNearestPlaceholder(bool forward, int, int,
                                                                                           int) {
  const std::optional<std::string> id = co_await controlId();
  if (!id) co_return std::nullopt;
  std::optional<Text> text = co_await bridge_.read(*id);
  if (!text) co_return std::nullopt;
  const std::optional<MeditechRange> range = co_await bridge_.getRange(*id);
  // Searched from the caret alone, the range's point (0 without a range).
  const MeditechRange caret{.point = range ? range->point : 0, .extent = 0};
  const FocusedTextInfo info = meditech::meditechFieldInfo(*id, std::move(*text), caret);
  const std::optional<PlaceholderMatch> match = findPlaceholder(info, forward);
  if (!match) co_return std::nullopt;
  // When the blank could not be selected the next words would be typed at
  // the old caret and the blank would stay: no placeholder.
  const bool selected = co_await bridge_.setRange(*id, (*match)->start, (*match)->end - (*match)->start);
  if (!selected) co_return std::nullopt;
  co_return withPlaceholderSelected(info, *match);
}

void MeditechTextDatasource::accountSelectionRead(const std::optional<std::string>& control, bool succeeded,
                                                  bool wasCached) {
  if (account_ == nullptr) return;
  auto log = [this](const std::string& line) {
    if (logging_ != nullptr) logging_->info(line, kDiagTag);
  };
  const std::optional<std::string> reported = bridge_.controlId();
  if (wasCached && control && reported && *control != *reported) {
    std::string pair = *control + "|" + *reported;
    if (account_->lastControlMismatch() != pair) {
      account_->setLastControlMismatch(std::move(pair));
      log("MEDITECH selection read used cached control " + *control + " but the extension last reported " +
          *reported);
    }
  } else {
    account_->setLastControlMismatch(std::nullopt);
  }

  if (succeeded) {
    const int streak = account_->selectionFailureStreak();
    if (streak > 0) {
      log("MEDITECH selection read recovered after " + std::to_string(streak) + " failure(s), control=" +
          orNone(control));
    }
    account_->setSelectionFailureStreak(0);
    return;
  }
  const int streak = account_->selectionFailureStreak() + 1;
  account_->setSelectionFailureStreak(streak);
  if (streak != 1 && streak % 10 != 0) return;
  std::string line = "MEDITECH selection read failed (#" + std::to_string(streak) + " in a row): control=" +
                     orNone(control) + (wasCached ? " (cached)" : "") + ", extension reports=" + orNone(reported) +
                     ", link " + (account_->linkUp() ? "up" : "down") + " \u2014 reads as no editable focus";
  if (streak == 1) {
    if (const std::optional<std::string> route = account_->routeSummary()) line += "; route: " + *route;
  }
  log(line);
}

QCoro::Task<std::optional<FocusedSelectionInfo>> MeditechTextDatasource::getFocusedSelectionInfo() {
  const bool wasCached = cachedControlId_.has_value();
  const std::optional<std::string> id = co_await controlId();
  std::optional<MeditechRange> range;
  if (id) range = co_await bridge_.getRange(*id);
  accountSelectionRead(id, range.has_value(), wasCached);
  if (!id || !range) co_return std::nullopt;

  Text selected;
  if (range->unboundedEnd() > range->unboundedStart()) {
    const std::optional<Text> text = co_await bridge_.read(*id);
    // A range reaching past the end of the text reads as nothing selected,
    // not as the part that is there.
    const auto length = text ? static_cast<std::int64_t>(text->size()) : 0;
    if (text && length >= range->unboundedEnd()) {
      const std::int64_t from = range->start(length);
      selected = text->substr(static_cast<std::size_t>(from), static_cast<std::size_t>(range->end(length) - from));
    }
  }
  co_return FocusedSelectionInfo({.selectedText = std::move(selected),
                                  .focusKey = meditech::meditechSurfaceKey(*id),
                                  .rootWindowHandle = std::nullopt,
                                  .textPattern = true,
                                  .valuePattern = false,
                                  .win32Edit = false,
                                  .canSetSelection = true,
                                  .canReplaceSelection = true,
                                  .isTextField = true,
                                  .browserTextPattern = false});
}

QCoro::Task<bool> MeditechTextDatasource::replaceSelection(Text text) {
  const std::optional<std::string> id = co_await controlId();
  if (!id) co_return false;
  const std::optional<MeditechRange> range = co_await bridge_.getRange(*id);
  if (!range) co_return false;
  // Written over the range ordered, as the extension expects it.
  const std::int64_t from = range->unboundedStart();
  co_return co_await bridge_.write(*id, from, range->unboundedEnd() - from, std::move(text));
}

QCoro::Task<bool> MeditechTextDatasource::insertText(Text text) {
  co_return co_await replaceSelection(std::move(text));
}

QCoro::Task<std::optional<FocusedTextRead>> MeditechTextDatasource::readFocusedSnapshot(FocusedTextReadRequest) {
  const std::optional<std::string> id = co_await freshControlId();
  if (!id) co_return std::nullopt;
  std::optional<FocusedTextInfo> info = co_await meditech::readFocusedTextInfo(bridge_, *id);
  if (!info) co_return std::nullopt;
  co_return FocusedTextRead({.info = std::move(info), .capability = FocusedTextCapabilityMode::textPattern});
}

QCoro::Task<bool> MeditechTextDatasource::moveCaretTo(std::int64_t position) {
  const std::optional<std::string> id = co_await controlId();
  if (!id) co_return false;
  co_return co_await bridge_.setRange(*id, position, 0);
}

QCoro::Task<bool> MeditechTextDatasource::collapseSelectionToEnd() {
  const std::optional<std::string> id = co_await controlId();
  if (!id) co_return false;
  const std::optional<MeditechRange> range = co_await bridge_.getRange(*id);
  if (!range) co_return false;
  co_return co_await bridge_.setRange(*id, range->unboundedEnd(), 0);
}

QCoro::Task<bool> MeditechTextDatasource::applyShortPunctuationKeys(Text text) {
  QCoro::Task<bool> forwarded = companion_->applyShortPunctuationKeys(std::move(text));
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> MeditechTextDatasource::saveFocusedWindow() {
  QCoro::Task<bool> forwarded = companion_->saveFocusedWindow();
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> MeditechTextDatasource::restoreFocusedWindow() {
  QCoro::Task<bool> forwarded = companion_->restoreFocusedWindow();
  co_return co_await std::move(forwarded);
}

QCoro::Task<> MeditechTextDatasource::startForegroundAppPolling() {
  QCoro::Task<> forwarded = companion_->startForegroundAppPolling();
  co_await std::move(forwarded);
}

QCoro::Task<bool> MeditechTextDatasource::setDareduzivMode(bool active, bool alt, bool ctrl, bool shift,
                                                           std::optional<int> vkCode) {
  QCoro::Task<bool> forwarded = companion_->setDareduzivMode(active, alt, ctrl, shift, vkCode);
  co_return co_await std::move(forwarded);
}

QCoro::Task<std::optional<FormatAttributes>> MeditechTextDatasource::getSelectionFormatAttributes() {
  QCoro::Task<std::optional<FormatAttributes>> forwarded = companion_->getSelectionFormatAttributes();
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> MeditechTextDatasource::sendKeys(Text text) {
  QCoro::Task<bool> forwarded = companion_->sendKeys(std::move(text));
  co_return co_await std::move(forwarded);
}

}  // namespace app
