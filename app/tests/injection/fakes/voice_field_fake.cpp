#include "app/tests/injection/fakes/voice_field_fake.h"

#include <utility>

namespace app::test {

FailurePtr FakeVoiceField::scripted(const std::string& call) const {
  if (refused.contains(call)) return makeFailure<UnknownFailure>("Exception: " + call + " returned false");
  return nullptr;
}

Outcome<Unit> FakeVoiceField::type(const std::string& call, const Text& text) {
  field_.calls.push_back(call + " " + toUtf8(text));
  if (auto failure = scripted(call)) return failure;
  field_.typeAtCaret(text);
  if (unverified.contains(call)) {
    return makeFailure<TextWriteUnverifiedFailure>(
        "The editor did not confirm the insertion. Check the document before retrying.");
  }
  return Unit();
}

QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> FakeVoiceField::getFocusedTextInfo() {
  field_.calls.push_back("read");
  if (auto failure = scripted("read")) co_return failure;
  if (noField) co_return std::optional<FocusedTextInfo>();
  co_return std::optional<FocusedTextInfo>(field_.read(window, window));
}

QCoro::Task<Outcome<Unit>> FakeVoiceField::insertText(Text text) {
  co_return type("insertText", text);
}

QCoro::Task<Outcome<Unit>> FakeVoiceField::moveCaretTo(std::int64_t position) {
  field_.calls.push_back("moveCaretTo " + std::to_string(position));
  if (auto failure = scripted("moveCaretTo")) co_return failure;
  field_.placeCaret(position);
  co_return Unit();
}

QCoro::Task<Outcome<Unit>> FakeVoiceField::setSelection(std::int64_t start, std::int64_t end,
                                                        std::optional<Text> expectedText) {
  field_.calls.push_back("setSelection " + std::to_string(start) + "-" + std::to_string(end));
  if (auto failure = scripted("setSelection")) co_return failure;
  if (beforeSelection) beforeSelection(field_);
  const Text& text = field_.text();
  const bool inside = 0 <= start && start <= end && end <= static_cast<std::int64_t>(text.size());
  if (!inside || (expectedText && text.substr(static_cast<std::size_t>(start),
                                              static_cast<std::size_t>(end - start)) != *expectedText)) {
    co_return makeFailure<UnknownFailure>("Exception: Set selection returned false");
  }
  field_.select(start, end);
  co_return Unit();
}

QCoro::Task<Outcome<Unit>> FakeVoiceField::replaceSelection(Text text) {
  co_return type("replaceSelection", text);
}

QCoro::Task<Outcome<Unit>> FakeVoiceField::simulateKeyPress(int vkCode) {
  field_.calls.push_back("key " + std::to_string(vkCode));
  if (auto failure = scripted("simulateKeyPress")) co_return failure;
  co_return Unit();
}

}  // namespace app::test
