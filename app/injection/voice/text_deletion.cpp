#include "app/injection/voice/text_deletion.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "base/text_forms.h"
#include "base/unicode.h"

namespace app {
namespace {

constexpr std::string_view kTag = "TextDeletion";

bool isUnconfirmedWrite(const Failure& failure) {
  return dynamic_cast<const TextWriteUnverifiedFailure*>(&failure) != nullptr;
}

// A named character as its code point ("U+0020"): the line says which
// character was meant without writing dictated text into the log.
std::string codePointLabel(char32_t c) {
  char label[16];
  std::snprintf(label, sizeof label, "U+%04X", static_cast<unsigned>(c));
  return label;
}

}  // namespace

QCoro::Task<Outcome<FocusedTextInfo>> TextDeletion::requireFocusedText(Text operation) {
  const Outcome<std::optional<FocusedTextInfo>> read = co_await field_.getFocusedTextInfo();
  FailurePtr failure;
  if (!read.ok()) {
    failure = read.failurePtr();
  } else if (!read.value()) {
    failure = makeFailure<UnknownFailure>("No focused text field");
  } else {
    co_return *read.value();
  }
  warning("Cannot " + toUtf8(operation) + ": " + toUtf8(failure->message()));
  co_return failure;
}

QCoro::Task<Outcome<DeletedSpan>> TextDeletion::deleteRange(DeletedSpan span) {
  co_return co_await selectAndClear(span, std::nullopt);
}

QCoro::Task<Outcome<DeletedSpan>> TextDeletion::deleteCharacters(std::int64_t count) {
  if (count < 1) co_return DeletedSpan();
  const Outcome<FocusedTextInfo> read = co_await requireFocusedText(U"delete");
  if (!read.ok()) co_return read.failurePtr();
  const std::int64_t caret = read.value()->caret;
  // Fewer characters than asked before the caret: deleting what is there
  // would take text that was never meant, so nothing goes.
  if (caret < count) co_return tooFewBeforeCaret(count, caret);
  const DeletedSpan span({.start = caret - count, .length = count});
  Outcome<DeletedSpan> deleted = co_await deleteRange(span);
  if (deleted.ok()) noteCharactersDeleted(deleted.value());
  co_return deleted;
}

QCoro::Task<Outcome<DeletedSpan>> TextDeletion::deleteLookbackText(std::int64_t count,
                                                                   std::optional<Text> expectedText) {
  if (!expectedText || expectedText->empty()) co_return co_await deleteCharacters(count);
  Outcome<DeletedSpan> located = co_await deleteLocated(*expectedText);
  if (located.ok() || count <= 0 || isUnconfirmedWrite(located.failure())) co_return located;
  debug("deleteLookbackText: content-aware delete failed for " + base::text_shape(*expectedText) +
        " \u2014 falling back to deleteCharacters(" + std::to_string(count) + ").");
  // The count goes by what the field shows now, and only over characters
  // this system wrote there.
  const Outcome<FocusedTextInfo> read = co_await requireFocusedText(U"delete");
  if (!read.ok()) co_return read.failurePtr();
  Outcome<DeletedSpan> counted = co_await deleteOwnCharacters(count, read.value());
  if (!counted.ok()) co_return counted;
  if (counted.value()->length > 0) {
    noteCharactersDeleted(counted.value());
    co_return counted;
  }
  co_return makeFailure<UnknownFailure>(toUtf8(located.failure().message()) + "; the " + std::to_string(count) +
                                        " characters before the caret are not this system's own");
}

QCoro::Task<Outcome<Unit>> TextDeletion::deleteContent(Text text) {
  const Outcome<DeletedSpan> deleted = co_await deleteLocated(std::move(text));
  if (!deleted.ok()) co_return deleted.failurePtr();
  co_return Unit();
}

QCoro::Task<Outcome<DeletedSpan>> TextDeletion::deleteLocated(Text text) {
  if (text.empty()) co_return DeletedSpan();
  const Outcome<FocusedTextInfo> read = co_await requireFocusedText(U"content-delete");
  if (!read.ok()) co_return read.failurePtr();
  const Outcome<DeletedSpan> located = locateBeforeCaret(read.value(), text);
  if (!located.ok()) co_return located.failurePtr();
  const Outcome<DeletedSpan> deleted = co_await deleteRange(located.value());
  if (!deleted.ok()) co_return deleted;
  debug("Content-aware delete succeeded: " + base::text_shape(text) + " at position " +
        std::to_string(deleted.value()->start));
  co_return deleted;
}

QCoro::Task<Outcome<CaretDeletion>> TextDeletion::deleteBeforeCaret(std::int64_t count, Text character) {
  if (character.size() == 1) co_return co_await deleteCharacterBeforeCaret(std::move(character));
  const Outcome<FocusedTextInfo> read = co_await requireFocusedText(U"delete");
  if (!read.ok()) co_return read.failurePtr();
  if (read.value()->toLocalOffset(read.value()->caret) < 1) {
    co_return makeFailure<TextAutomationFailure>("Caret at document start");
  }
  co_return co_await deleteOwnCharactersBeforeCaret(count, read.value());
}

QCoro::Task<Outcome<CaretDeletion>> TextDeletion::deleteCharacterBeforeCaret(Text character) {
  const Outcome<FocusedTextInfo> read = co_await requireFocusedText(U"delete");
  if (!read.ok()) co_return read.failurePtr();
  const FocusedTextInfo& info = read.value();
  const std::int64_t local = info->toLocalOffset(info->caret);
  if (local < 1) co_return makeFailure<TextAutomationFailure>("Caret at document start");
  if (character.size() != 1) co_return co_await deleteOwnCharactersBeforeCaret(1, info);
  const char32_t named = character.front();
  const char32_t found = info->text[static_cast<std::size_t>(local - 1)];
  if (found != named) {
    debug("deleteCharacterBeforeCaret: expected " + codePointLabel(named) + " at local " +
          std::to_string(local - 1) + " but found " + codePointLabel(found) + " \u2014 falling back to deleteCharacters(1)");
    co_return co_await deleteOwnCharactersBeforeCaret(1, info);
  }
  const std::int64_t start = info->toDocumentOffset(local - 1);
  const DeletedSpan span({.start = start, .length = info->toDocumentOffset(local) - start});
  // The field checks the character again as it selects.
  const Outcome<DeletedSpan> deleted = co_await selectAndClear(span, character);
  if (!deleted.ok()) co_return deleted.failurePtr();
  debug("Deleted targeted " + codePointLabel(named) + " before caret at local " + std::to_string(local - 1));
  co_return CaretDeletion{.span = deleted.value(), .text = std::move(character)};
}

QCoro::Task<Outcome<CaretDeletion>> TextDeletion::deleteOwnCharactersBeforeCaret(std::int64_t count,
                                                                                FocusedTextInfo read) {
  const Outcome<DeletedSpan> deleted = co_await deleteOwnCharacters(count, read);
  if (!deleted.ok()) co_return deleted.failurePtr();
  const DeletedSpan& span = deleted.value();
  Text text = span->length > 0 ? read->textBetween(span->start, span->start + span->length) : Text();
  co_return CaretDeletion{.span = span, .text = std::move(text)};
}

QCoro::Task<Outcome<DeletedSpan>> TextDeletion::deleteOwnCharacters(std::int64_t count, FocusedTextInfo read) {
  if (count < 1) co_return DeletedSpan();
  const std::int64_t end = read->caret;
  if (end < count) co_return tooFewBeforeCaret(count, end);
  const std::int64_t start = end - count;
  if (ledger_ == nullptr || !ledger_->wroteText(read, start, end)) {
    debug("Not deleting " + std::to_string(count) + " characters before the caret at " + std::to_string(end) +
          ": this system did not write them there");
    co_return DeletedSpan({.start = end, .length = 0});
  }
  // The field checks them again as it selects.
  co_return co_await selectAndClear(DeletedSpan({.start = start, .length = count}), read->textBetween(start, end));
}

FailurePtr TextDeletion::tooFewBeforeCaret(std::int64_t count, std::int64_t caret) const {
  warning("Cannot delete " + std::to_string(count) + " chars: caret at " + std::to_string(caret));
  return makeFailure<UnknownFailure>("Cannot delete " + std::to_string(count) + " characters: caret at position " +
                                     std::to_string(caret));
}

void TextDeletion::noteCharactersDeleted(const DeletedSpan& span) const {
  debug("Deleted " + std::to_string(span->length) + " characters at position " + std::to_string(span->start));
}

void TextDeletion::debug(const std::string& message) const {
  if (logging_ != nullptr) logging_->debug(message, kTag);
}

void TextDeletion::warning(const std::string& message) const {
  if (logging_ != nullptr) logging_->warning(message, kTag, LogDetails{});
}

Outcome<DeletedSpan> TextDeletion::locateBeforeCaret(const FocusedTextInfo& read, const Text& text) const {
  const std::int64_t localCaret = read->toLocalOffset(read->caret);
  const TextView before = TextView(read->text).substr(0, static_cast<std::size_t>(localCaret));
  // The last occurrence before the caret, ignoring case: the field may
  // show a word capitalised that the commit spelled in lower case. One
  // code point lowered to one keeps the positions of both texts.
  std::u32string haystack(before);
  std::u32string needle(text);
  for (char32_t& c : haystack) c = base::unicode::simple_lower(c);
  for (char32_t& c : needle) c = base::unicode::simple_lower(c);
  // The failures carry the text's shape where a message would quote it:
  // their callers log them.
  const std::string shape = base::text_shape(text);
  const std::size_t found = haystack.rfind(needle);
  if (found == std::u32string::npos) {
    warning("Content-aware delete: text not found before caret: " + shape);
    return makeFailure<UnknownFailure>("Text not found: " + shape);
  }
  const auto localStart = static_cast<std::int64_t>(found);
  const std::int64_t localEnd = localStart + static_cast<std::int64_t>(text.size());
  const std::int64_t start = read->toDocumentOffset(localStart);
  const std::int64_t end = read->toDocumentOffset(localEnd);
  // Up to two characters may stand between it and the caret (a space, a
  // period and a space); farther away it is another occurrence of the
  // same words, perhaps the user's, and stays.
  const std::int64_t distance = localCaret - localEnd;
  if (distance > kMaxCaretDistance) {
    const std::string caret = std::to_string(read->caret);
    warning("Content-aware delete REJECTED \u2014 match too far from caret: text=" + shape + " found at [" +
            std::to_string(start) + ", " + std::to_string(end) + "] but caret=" + caret +
            " (distance=" + std::to_string(distance) + " > " + std::to_string(kMaxCaretDistance) +
            "). Refusing splice to avoid cross-document mutation.");
    return makeFailure<UnknownFailure>("Content-aware match too far from caret: " + shape + " at " +
                                       std::to_string(end) + " vs caret " + caret +
                                       " (distance=" + std::to_string(distance) + ")");
  }
  return DeletedSpan({.start = start, .length = end - start});
}

QCoro::Task<Outcome<DeletedSpan>> TextDeletion::selectAndClear(DeletedSpan span, std::optional<Text> expectedText) {
  const Outcome<Unit> selected =
      co_await field_.setSelection(span->start, span->start + span->length, std::move(expectedText));
  if (!selected.ok()) {
    warning("Failed to set selection for deletion: " + toUtf8(selected.failure().message()));
    co_return selected.failurePtr();
  }
  const Outcome<Unit> replaced = co_await field_.replaceSelection(Text());
  if (!replaced.ok()) {
    warning("Failed to delete selection: " + toUtf8(replaced.failure().message()));
    co_return replaced.failurePtr();
  }
  co_return span;
}

}  // namespace app
