#include "app/targets/meditech/meditech_text_datasource.h"

#include <algorithm>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/store/records/text.h"
#include "app/targets/placeholder_search.h"

namespace app {

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

constexpr std::size_t kLongestControlId = 256;

std::optional<std::int64_t> integerOf(const ChannelValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* small = value->get<std::int32_t>()) return *small;
  if (const auto* large = value->get<std::int64_t>()) return *large;
  return std::nullopt;
}

ChannelValue controlArgument(const std::string& controlId) {
  return ChannelValue(ChannelMap{{"controlId", ChannelValue(controlId)}});
}

ChannelValue rangeArguments(const std::string& controlId, std::int64_t point, std::int64_t extent) {
  return ChannelValue(ChannelMap{{"controlId", ChannelValue(controlId)},
                                 {"point", ChannelValue(point)},
                                 {"extent", ChannelValue(extent)}});
}

// The value of a successful reply; none for no reply, an error or null.
std::optional<ChannelValue> answerOf(const std::optional<uiruntime::MethodResult>& reply) {
  if (!reply || !reply->isSuccess() || reply->value().isNull()) return std::nullopt;
  return reply->value();
}

SelectionByTextResult notSelected() { return SelectionByTextResult({.selected = false, .strategy = SelectionByTextStrategy::none}); }

std::string orNone(const std::optional<std::string>& text) { return text ? *text : std::string("none"); }

}  // namespace

std::optional<MeditechRange> meditechRangeFromReply(const ChannelValue& reply) {
  const ChannelMap* map = reply.map();
  if (map == nullptr) return std::nullopt;
  const std::optional<std::int64_t> point = integerOf(map->find("point"));
  const std::optional<std::int64_t> extent = integerOf(map->find("extent"));
  if (!point || !extent) return std::nullopt;
  // Ordered and clamped here, before anything slices the text with them;
  // the wire carries 32-bit values, so the sum cannot overflow.
  std::int64_t from = std::min(*point, *point + *extent);
  const std::int64_t to = std::max(*point, *point + *extent);
  from = std::max<std::int64_t>(from, 0);
  return MeditechRange{.point = from, .extent = std::max<std::int64_t>(to - from, 0)};
}

std::optional<std::string> meditechControlIdFrom(const ChannelValue& reply) {
  const std::string* id = reply.string();
  if (id == nullptr || id->empty() || id->size() > kLongestControlId) return std::nullopt;
  const bool control = std::any_of(id->begin(), id->end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  if (control) return std::nullopt;
  return *id;
}

FocusedTextInfo meditechFieldInfo(const std::string& controlId, Text text, std::optional<MeditechRange> range) {
  const std::int64_t caret = range ? range->point : static_cast<std::int64_t>(text.size());
  const std::int64_t extent = range ? range->extent : 0;
  return FocusedTextInfo({.text = std::move(text),
                          .caret = caret,
                          .selectionStart = caret,
                          .selectionEnd = caret + extent,
                          .focusKey = toText("meditech:" + controlId),
                          .rootWindowHandle = std::nullopt,
                          .textPattern = true,
                          .valuePattern = false,
                          .win32Edit = false,
                          .canSetSelection = true,
                          .canReplaceSelection = true,
                          .isTextField = true});
}

MeditechTextDatasource::MeditechTextDatasource(MeditechSpeechLink link, std::shared_ptr<TextDatasource> companion,
                                               DetachedTasks& tasks, LoggingService* logging,
                                               MeditechSelectionAccount* account)
    : link_(std::move(link)),
      companion_(std::move(companion)),
      logging_(logging),
      account_(account),
      intercept_(*link_.navigation, tasks) {
  // The interception resends itself on a connect; these only forget the
  // control, whatever the report says.
  if (link_.subscribeFocus) {
    focusSubscription_ = link_.subscribeFocus([this](const MeditechFocusNotice&) { cachedControlId_.reset(); });
  }
  connectionSubscription_ = link_.navigation->subscribeConnection([this](bool) { cachedControlId_.reset(); });
}

QCoro::Task<std::optional<uiruntime::MethodResult>> MeditechTextDatasource::speak(std::string method,
                                                                                ChannelValue arguments) {
  // A failed speech call is a "no", whatever the bridge makes of it.
  std::optional<uiruntime::MethodResult> reply;
  try {
    reply = co_await link_.speech(std::move(method), std::move(arguments));
  } catch (...) {
    reply.reset();
  }
  co_return reply;
}

QCoro::Task<bool> MeditechTextDatasource::speakForBool(std::string method, ChannelValue arguments) {
  const std::optional<uiruntime::MethodResult> reply = co_await speak(std::move(method), std::move(arguments));
  co_return boolReply(reply);
}

QCoro::Task<std::optional<std::string>> MeditechTextDatasource::currentControl() {
  const std::optional<uiruntime::MethodResult> reply = co_await speak("meditechGetCurrentControl", ChannelValue());
  const std::optional<ChannelValue> answer = answerOf(reply);
  co_return answer ? meditechControlIdFrom(*answer) : std::nullopt;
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

QCoro::Task<std::optional<Text>> MeditechTextDatasource::readText(std::string controlId) {
  const std::optional<uiruntime::MethodResult> reply = co_await speak("meditechRead", controlArgument(controlId));
  const std::optional<ChannelValue> answer = answerOf(reply);
  if (!answer || answer->string() == nullptr) co_return std::nullopt;
  co_return toText(*answer->string());
}

QCoro::Task<std::optional<MeditechRange>> MeditechTextDatasource::readRange(std::string controlId) {
  const std::optional<uiruntime::MethodResult> reply =
      co_await speak("meditechGetRange", controlArgument(controlId));
  const std::optional<ChannelValue> answer = answerOf(reply);
  co_return answer ? meditechRangeFromReply(*answer) : std::nullopt;
}

QCoro::Task<bool> MeditechTextDatasource::setRange(std::string controlId, std::int64_t point, std::int64_t extent) {
  co_return co_await speakForBool("meditechSetRange", rangeArguments(controlId, point, extent));
}

QCoro::Task<bool> MeditechTextDatasource::write(std::string controlId, MeditechRange range, Text text) {
  ChannelValue arguments(ChannelMap{{"controlId", ChannelValue(controlId)},
                                    {"point", ChannelValue(range.point)},
                                    {"extent", ChannelValue(range.extent)},
                                    {"text", ChannelValue(toUtf8(text))}});
  co_return co_await speakForBool("meditechWrite", std::move(arguments));
}

QCoro::Task<std::optional<FocusedTextInfo>> MeditechTextDatasource::readField(std::string controlId) {
  std::optional<Text> text = co_await readText(controlId);
  if (!text) co_return std::nullopt;
  const std::optional<MeditechRange> range = co_await readRange(controlId);
  co_return meditechFieldInfo(controlId, std::move(*text), range);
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
  co_return co_await readField(*id);
}

QCoro::Task<bool> MeditechTextDatasource::setSelection(std::int64_t start, std::int64_t end, std::optional<Text>) {
  const std::optional<std::string> id = co_await controlId();
  if (!id) co_return false;
  co_return co_await setRange(*id, std::min(start, end), end > start ? end - start : start - end);
}

QCoro::Task<SelectionByTextResult> MeditechTextDatasource::setSelectionByText(SelectionByTextQuery query) {
  const std::optional<std::string> id = co_await controlId();
  if (!id) co_return notSelected();
  const std::optional<Text> text = co_await readText(*id);
  if (!text || query.text.empty()) co_return notSelected();
  // The user may have shortened the note since the start was taken: a start
  // past its end searches from the end, and finds nothing.
  const std::int64_t from =
      std::clamp<std::int64_t>(query.targetStart.value_or(query.start), 0, static_cast<std::int64_t>(text->size()));
  const std::size_t found = text->find(query.text, static_cast<std::size_t>(from));
  if (found == Text::npos) co_return notSelected();
  const bool selected =
      co_await setRange(*id, static_cast<std::int64_t>(found), static_cast<std::int64_t>(query.text.size()));
  co_return SelectionByTextResult(
      {.selected = selected, .strategy = SelectionByTextStrategy::browserFindText, .exactTextVerified = true});
}

QCoro::Task<std::optional<FocusedTextInfo>> MeditechTextDatasource::selectNearestPlaceholder(bool forward, int, int,
                                                                                           int) {
  const std::optional<std::string> id = co_await controlId();
  if (!id) co_return std::nullopt;
  std::optional<Text> text = co_await readText(*id);
  if (!text) co_return std::nullopt;
  const std::optional<MeditechRange> range = co_await readRange(*id);
  // Searched from the caret alone: the selection does not move the start.
  const MeditechRange caret{.point = range ? range->point : 0, .extent = 0};
  const FocusedTextInfo info = meditechFieldInfo(*id, std::move(*text), caret);
  const std::optional<PlaceholderMatch> match = findPlaceholder(info, forward);
  if (!match) co_return std::nullopt;
  // When the blank could not be selected the next words would be typed at
  // the old caret and the blank would stay: no placeholder.
  const bool selected = co_await setRange(*id, (*match)->start, (*match)->end - (*match)->start);
  if (!selected) co_return std::nullopt;
  co_return withPlaceholderSelected(info, *match);
}

void MeditechTextDatasource::accountSelectionRead(const std::optional<std::string>& control, bool succeeded,
                                                  bool wasCached) {
  if (account_ == nullptr) return;
  auto log = [this](const std::string& line) {
    if (logging_ != nullptr) logging_->info(line, kDiagTag);
  };
  const std::optional<std::string> reported = link_.reportedControlId ? link_.reportedControlId() : std::nullopt;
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
  if (id) range = co_await readRange(*id);
  accountSelectionRead(id, range.has_value(), wasCached);
  if (!id || !range) co_return std::nullopt;

  Text selected;
  if (range->extent >= 1) {
    const std::optional<Text> text = co_await readText(*id);
    // A range past the end of the text reads as nothing selected.
    if (text && static_cast<std::int64_t>(text->size()) >= range->end()) {
      selected = text->substr(static_cast<std::size_t>(range->point), static_cast<std::size_t>(range->extent));
    }
  }
  co_return FocusedSelectionInfo({.selectedText = std::move(selected),
                                  .focusKey = toText("meditech:" + *id),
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
  const std::optional<MeditechRange> range = co_await readRange(*id);
  if (!range) co_return false;
  co_return co_await write(*id, *range, std::move(text));
}

QCoro::Task<bool> MeditechTextDatasource::insertText(Text text) {
  co_return co_await replaceSelection(std::move(text));
}

QCoro::Task<std::optional<FocusedTextRead>> MeditechTextDatasource::readFocusedSnapshot(FocusedTextReadRequest) {
  const std::optional<std::string> id = co_await freshControlId();
  if (!id) co_return std::nullopt;
  std::optional<FocusedTextInfo> info = co_await readField(*id);
  if (!info) co_return std::nullopt;
  co_return FocusedTextRead({.info = std::move(info), .capability = FocusedTextCapabilityMode::textPattern});
}

QCoro::Task<bool> MeditechTextDatasource::moveCaretTo(std::int64_t position) {
  const std::optional<std::string> id = co_await controlId();
  if (!id) co_return false;
  co_return co_await setRange(*id, position, 0);
}

QCoro::Task<bool> MeditechTextDatasource::collapseSelectionToEnd() {
  const std::optional<std::string> id = co_await controlId();
  if (!id) co_return false;
  const std::optional<MeditechRange> range = co_await readRange(*id);
  if (!range) co_return false;
  co_return co_await setRange(*id, range->end(), 0);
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
