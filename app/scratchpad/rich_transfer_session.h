#pragma once
// Writing the pad's text back into the EHR template field it was copied
// from, keeping the template's formatting and its template fields. The
// field can only be reached by keystrokes and the clipboard: select all and
// copy to read its plain text, the clipboard's RTF to read and write its
// rich text.
//
// One attempt first tries a single formatted paste (the rewritten template
// as RTF, over the whole field or over the body after the template fields)
// and keeps it only when a copy of the field reads the new text and the
// template fields are all still there. Otherwise it writes the character
// differences one by one, each over a range selected by keys and each
// confirmed by copying the field again. Nothing is written before a copy has
// shown what the field holds; the user's clipboard is saved once and written
// back at the end of every attempt, unless a paste still awaits its
// read-back: then a later attempt (or the controller, when it drops the
// session) gives it back.
//
// The session outlives a failed attempt: the next one starts from what it
// learnt (the confirmed text, a write not yet seen, the walks' correction).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/scratchpad/richtext/rtf_template.h"
#include "app/scratchpad/richtext/selection_walks.h"
#include "app/scratchpad/richtext/text_edits.h"
#include "app/store/enums/scratchpad_enums.h"
#include "app/store/records/text.h"

namespace app {

// What the session acts through. The clipboard operations check the
// transfer's guard first and may throw (a time-out as
// ScratchpadCallTimeout); `sendKey` is false once the transfer went stale
// or a press was refused.
struct RichTransferOps {
  std::function<QCoro::Task<bool>(int key, bool ctrl, bool shift, int count)> sendKey;
  std::function<QCoro::Task<>(std::chrono::milliseconds)> delay;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<bool()> isActive;
  // Unprefixed; the controller's binding adds the transfer's prefix.
  std::function<void(const std::string&)> log;
  // Both formats at once; `text`'s line breaks are CR LF.
  std::function<QCoro::Task<bool>(std::string rtf, Text text)> writeRichText;
  std::function<QCoro::Task<std::optional<std::string>>()> readRichText;
  std::function<QCoro::Task<std::optional<Text>>()> readClipboardFull;
  std::function<QCoro::Task<std::optional<Text>>()> readClipboardFast;
  std::function<QCoro::Task<>(Text)> writeClipboard;
  // The system clipboard's sequence number; empty when the desktop program
  // offers none, and then the clipboard is emptied before each copy.
  std::function<QCoro::Task<std::optional<std::int64_t>>()> clipboardSequence;
};

class RichTransferSession {
 public:
  // The copy's polls.
  static constexpr int kCopyPolls = 60;
  static constexpr std::chrono::milliseconds kCopyPoll{40};
  static constexpr std::chrono::milliseconds kClearedClipboardSettle{80};
  static constexpr std::chrono::milliseconds kFirstCopyRepeat{480};
  static constexpr std::chrono::milliseconds kSecondCopyRepeat{1280};
  // A small copied text is read in full on every poll from the sixth.
  static constexpr std::size_t kSmallCopy = 512;
  // The staged clipboard's polls.
  static constexpr int kStagePolls = 14;
  static constexpr std::chrono::milliseconds kStagePoll{25};
  static constexpr std::chrono::milliseconds kSelectSettle{100};
  static constexpr std::chrono::milliseconds kPasteSettle{150};

  RichTransferSession(Text sourceText, std::optional<std::string> templateRtf, RichTransferOps ops);
  RichTransferSession(const RichTransferSession&) = delete;
  RichTransferSession& operator=(const RichTransferSession&) = delete;

  // One attempt's outcome; a time-out inside is timedOut, other errors
  // reach the caller.
  QCoro::Task<RichTransferOutcome> run(Text newText);
  QCoro::Task<bool> attempt(Text newText);

  QCoro::Task<std::optional<Text>> copySelection(std::optional<Text> expected, bool smallText, bool rejectUnchanged);
  QCoro::Task<std::optional<Text>> copyWholeField();
  QCoro::Task<bool> verifySource();
  QCoro::Task<bool> formattedPaste(Text newText);
  QCoro::Task<bool> applyRangeEdits(Text newText, bool allowReverify);
  QCoro::Task<> collapseSelection();

  const Text& sourceText() const { return walks_.sourceText(); }
  const std::optional<Text>& pendingText() const { return pendingText_; }
  const std::optional<std::string>& templateRtf() const { return templateRtf_; }
  // The user's clipboard while it is still to be written back.
  std::optional<Text> keptClipboard() const { return clipboardSaved_ ? savedClipboard_ : std::nullopt; }
  // Hands the kept clipboard over (the session is about to be dropped).
  std::optional<Text> takeKeptClipboard();
  bool restoreDeferred() const { return restoreDeferred_; }
  bool sourceChanged() const { return sourceChanged_; }
  bool pasteUnconfirmed() const { return pasteUnconfirmed_; }
  bool formattedPasteSpent() const { return formattedPasteSpent_; }
  const SelectionWalks& walks() const { return walks_; }

 private:
  bool active() const { return ops_.isActive(); }
  void setSourceText(Text text) { walks_.setSourceText(std::move(text)); }
  QCoro::Task<bool> attemptSteps(Text newText);
  QCoro::Task<> endAttempt();
  QCoro::Task<bool> pasteStaged(std::string rtf, Text text, Text newText);
  QCoro::Task<bool> stageClipboard(std::string rtf, Text text);
  QCoro::Task<bool> awaitStagedText(Text text);
  QCoro::Task<bool> rollBackToSource(const FormattedPastePlan& plan, std::int64_t start);
  QCoro::Task<bool> fieldsKept();
  // Writes a confirmed range edit and reads the field back.
  QCoro::Task<bool> writeRange(const TextEdit& edit);
  QCoro::Task<bool> press(int key, bool ctrl, bool shift = false);

  RichTransferOps ops_;
  SelectionWalks walks_;
  std::optional<Text> pendingText_;
  std::optional<std::string> templateRtf_;
  std::optional<Text> savedClipboard_;
  bool clipboardSaved_ = false;
  bool restoreDeferred_ = false;
  bool readbackFailed_ = false;
  bool sourceChanged_ = false;
  bool pasteUnconfirmed_ = false;
  bool formattedPasteSpent_ = false;
};

}  // namespace app
