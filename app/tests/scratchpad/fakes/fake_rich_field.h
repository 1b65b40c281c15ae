#pragma once
// An EHR template field that is reachable only through keys and the
// clipboard, as the formatted transfer sees one: Ctrl+Home/End, arrows with
// Shift to extend, Ctrl+A, Ctrl+C (the selection and, for the whole field,
// its rich text onto the clipboard), Ctrl+V (the clipboard's text over the
// selection; its rich text, when there is some, decides whether the
// template's fields survive) and Delete. ASCII text: one grapheme per
// character. Its misbehaviours are switches a test sets.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/scratchpad/richtext/selection_walks.h"
#include "app/scratchpad/richtext/text_edits.h"
#include "app/store/records/text.h"

namespace app::test {

class FakeRichField {
 public:
  FakeRichField(Text text, std::string templateRtf) : text_(std::move(text)), templateRtf_(std::move(templateRtf)) {}

  // The next rich pastes drop the template's fields.
  int richPastesLosingFields = 0;
  // Pastes change nothing while set.
  bool ignoresPastes = false;
  // Ctrl+C copies nothing while set.
  bool copiesNothing = false;
  // Run before each Ctrl+C (a user typing into the field meanwhile).
  std::function<void()> beforeCopy;

  // The clipboard.
  std::optional<Text> clipboard;
  std::optional<std::string> clipboardRtf;
  std::int64_t sequence = 0;
  std::vector<Text> clipboardWrites;
  int clipboardReads = 0;
  std::vector<std::string> keys;

  const Text& text() const { return text_; }
  void setText(Text text) {
    text_ = std::move(text);
    caret_ = anchor_ = std::min(caret_, text_.size());
  }
  bool fieldsIntact() const { return fieldsIntact_; }
  int pastes() const { return static_cast<int>(std::count(keys.begin(), keys.end(), "ctrl+86")); }

  void writeClipboard(Text text, std::optional<std::string> rtf = std::nullopt) {
    clipboardWrites.push_back(text);
    clipboard = std::move(text);
    clipboardRtf = std::move(rtf);
    ++sequence;
  }
  std::optional<Text> readClipboard() {
    ++clipboardReads;
    return clipboard;
  }

  bool press(int key, bool ctrl, bool shift, int count) {
    std::string name = ctrl ? "ctrl+" : "";
    if (shift) name += "shift+";
    name += std::to_string(key);
    for (int k = 0; k < count; ++k) {
      keys.push_back(name);
      step(key, ctrl, shift);
    }
    return true;
  }

 private:
  static constexpr int kKeyC = 67;
  static constexpr int kKeyV = 86;
  static constexpr int kKeyDelete = 46;

  std::size_t from() const { return std::min(anchor_, caret_); }
  std::size_t to() const { return std::max(anchor_, caret_); }
  void replaceSelection(const Text& with) {
    const std::size_t start = from();
    text_.replace(start, to() - start, with);
    caret_ = anchor_ = start + with.size();
  }
  void step(int key, bool ctrl, bool shift) {
    std::size_t at = caret_;
    switch (key) {
      case walk_key::kHome: at = 0; break;
      case walk_key::kEnd: at = text_.size(); break;
      case walk_key::kLeft: at = at > 0 ? at - 1 : 0; break;
      case walk_key::kRight: at = std::min(at + 1, text_.size()); break;
      case walk_key::kA:
        if (ctrl) {
          anchor_ = 0;
          caret_ = text_.size();
        }
        return;
      case kKeyC:
        if (!ctrl) return;
        if (beforeCopy) beforeCopy();
        if (copiesNothing || from() == to()) return;
        writeClipboard(text_.substr(from(), to() - from()),
                       from() == 0 && to() == text_.size()
                           ? std::optional<std::string>(fieldsIntact_ ? templateRtf_ : std::string("{\\rtf1 plain}"))
                           : std::nullopt);
        clipboardWrites.pop_back();
        return;
      case kKeyV:
        if (!ctrl || ignoresPastes || !clipboard) return;
        if (clipboardRtf) {
          fieldsIntact_ = richPastesLosingFields <= 0;
          --richPastesLosingFields;
        }
        replaceSelection(normalizeLineEndings(*clipboard));
        return;
      case kKeyDelete:
        if (from() != to()) replaceSelection(Text());
        return;
      default: return;
    }
    caret_ = at;
    if (!shift) anchor_ = at;
  }

  Text text_;
  std::string templateRtf_;
  bool fieldsIntact_ = true;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
};

}  // namespace app::test
