#pragma once
// A clipboard for the copy, cut and paste keys: holds a text (or none),
// counts its reads and writes, and refuses the calls a test names by their
// number (1 for the first read, ...).
#include <optional>
#include <set>

#include "app/injection/keys/text_clipboard.h"

namespace app::test {

class ScriptedClipboard final : public TextClipboard {
 public:
  QCoro::Task<Outcome<std::optional<Text>>> readText() override {
    ++reads;
    if (refusedReads.contains(reads)) co_return makeFailure<TextAutomationFailure>("clipboard busy");
    // A copy: the held text stays for the next read.
    Outcome<std::optional<Text>> held(content);
    co_return held;
  }
  QCoro::Task<Outcome<Unit>> writeText(Text text) override {
    ++writes;
    if (refusedWrites.contains(writes)) co_return makeFailure<TextAutomationFailure>("clipboard busy");
    content = std::move(text);
    co_return Unit();
  }

  std::optional<Text> content;
  int reads = 0;
  int writes = 0;
  std::set<int> refusedReads;
  std::set<int> refusedWrites;
};

}  // namespace app::test
