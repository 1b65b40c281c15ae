#pragma once
// TranscriptProcessor: for the running dictation session, the text that
// dictation itself wrote before the caret of the focused field, and the
// spacing and casing of each dictated chunk against the text before it.
// Its memory lets a chunk be formatted against what the session wrote when
// the field reports something else (a field that cannot be read, a browser
// surface that lags, a field that trims trailing line breaks). It also
// holds the session's all-caps mode, the verbatim flag and a one-shot
// request to drop the next chunk's leading space. Whatever writes into or
// deletes from the field on dictation's behalf reports it here, so the
// tracked text moves with the field.
//
// One per provider container, shared by the injection orchestrator, the
// prefix actions and the dictation controller; used only on the UI thread,
// from jobs the dictation work queue serialises, so it holds no lock. Its
// log lines carry lengths, offsets and flags, never the text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/injection/transcript/chunk_rules.h"
#include "app/store/records/dictionary_records.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/injection_records.h"

namespace app {

class LoggingService;

class TranscriptProcessor {
 public:
  explicit TranscriptProcessor(LoggingService& logging, const ChunkRuleSet& rules = ChunkRuleSet::shared());

  // Session hooks of the dictation controller.
  void startSession(bool verbatim);
  void endSession();
  // Takes the tracking from a read of a text field (anything else changes
  // nothing): the text up to the caret (the override when given, else the
  // selection start or the caret, clamped into the read) and after it.
  void rebaseSessionContext(const FocusedTextInfo& read, std::optional<std::int64_t> caretOverride = std::nullopt);
  // Only logs the count; the processor keeps no dictionary.
  void updateDictionary(const std::vector<PersonalDictionaryEntry>& entries);

  // A different non-empty focus key drops the tracking of the old field.
  void resetOnFocusChange(TextView focusKey);
  // The field no longer matches the tracking: all of it is dropped.
  void invalidateAlignment(std::string_view reason);

  // A write this session made into the field at the caret.
  void trackExternalInjection(TextView text);
  // Characters this session deleted before the caret.
  void trackExternalDeletion(std::int64_t count);
  // A rewrite this session made of the `deletedCount` characters before
  // document offset `end` (by `inserted`), not necessarily at the caret:
  // followed when the tracked caret stands at `end`; elsewhere the
  // characters it would cut belong to text written later, so the alignment
  // is dropped (`reason`) and the next commit re-bases on a read. Nothing
  // while not aligned.
  void trackRewriteEndingAt(std::int64_t end, std::int64_t deletedCount, TextView inserted, std::string_view reason);
  // The next processed chunk gets no added leading space; one chunk only.
  void skipLeadingSpaceOnNextChunk();
  // Puts the one-shot skip back as a caller read it earlier (a commit
  // planned again, or one of which nothing was written).
  void restoreSkipLeadingSpace(bool on);
  void setAllCaps(bool on);

  // The context from the tracking, for a field that cannot be read.
  TextContext trackedTextContext(bool hasSelection = false) const;
  // The last n characters of the tracked text before the caret.
  Text recentText(std::int64_t n) const;
  // Whether the tracked text stands in for the field's text before the
  // caret in `context`.
  bool sessionContextApplies(const TextContext& context) const;
  // The tracked text when aligned and it applies, else the context's; in
  // both cases without trailing invisible characters.
  Text effectiveTextBefore(const TextContext& context) const;

  // Fits one chunk to the text before the caret. Clears the one-shot skip
  // (unless the chunk passes through unchanged) and upper-cases the result
  // in all-caps mode. `syncSliceMode` is true when the engine runs the
  // "ASSEMBLY_SYNC" recognition mode; `partOfReplacement` when the chunk
  // takes the place of text as a selection does.
  ProcessedTranscript processCommitChunk(TextView chunk, const TextContext& context, bool syncSliceMode,
                                         bool partOfReplacement = false);
  QCoro::Task<ProcessedTranscript> processChunk(Text chunk, TextContext context, bool syncSliceMode,
                                                bool partOfReplacement = false);

  const Text& trackedTextBefore() const { return trackedBefore_; }
  const Text& trackedTextAfter() const { return trackedAfter_; }
  // Document offset of the tracked text's first character.
  std::int64_t windowStart() const { return windowStart_; }
  // The tracked caret: window start plus the tracked text's length.
  std::int64_t globalCaret() const;
  bool aligned() const { return aligned_; }
  const Text& focusKey() const { return focusKey_; }
  bool skipsLeadingSpaceOnNextChunk() const { return skipLeadingSpaceNext_; }
  bool allCaps() const { return allCaps_; }
  bool verbatim() const { return verbatim_; }
  const ChunkRuleSet& rules() const { return *rules_; }

 private:
  Text effectiveTextBefore(const TextContext& context, bool sessionContext) const;
  void debug(const std::string& message) const;
  void clearTracking();

  LoggingService& logging_;
  const ChunkRuleSet* rules_;
  Text trackedBefore_;
  Text trackedAfter_;
  std::int64_t windowStart_ = 0;
  bool aligned_ = false;
  Text focusKey_;
  bool skipLeadingSpaceNext_ = false;
  bool allCaps_ = false;
  bool verbatim_ = false;
};

}  // namespace app
