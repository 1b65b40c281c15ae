#pragma once
// What the desktop run reads from the program's output and the target's
// change log, and the figures it reports: pure functions, so that the run's
// verdicts and measurements are tested without a desktop.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QPoint>
#include <QRect>

#include "base/json.h"

class QImage;
class QColor;

namespace runner::testing {

// Where two texts part, for a failure's message: empty when they are equal,
// else the character offset and line of the first difference and a little of
// each text from there, control characters shown escaped.
std::string textDifference(std::string_view expected, std::string_view actual);

// The text's words, lower-cased: its runs of letters and digits (any byte of
// a multi-byte character counts as a letter).
std::vector<std::string> wordsOf(std::string_view text);

// The placeholder markers ("{{" to the next "}}") of a text, in order.
std::vector<std::string> placeholderMarkers(std::string_view text);

// One record of the program's log: a header "<mark> <LEVEL> 08:16:48.452
// [Tag]" and the message on the next line, indented by three blanks; its
// time as microseconds since the epoch (the stamp is local time of day).
struct ProgramLogLine {
  long long at_us = 0;
  std::string tag;
  std::string message;
};

// The program's log records, in order; lines of another form are left
// out. A stamp is placed on the day that puts it no earlier than an hour
// before `since_us` (the program's start).
std::vector<ProgramLogLine> programLogLines(std::string_view output, long long since_us);

// One inject.commit as the program's engine link received it: the log's
// "COMMIT <id>: ‹<n> chars› (<n> chars, boundary=...)" of the tag "Corvane".
// The log never holds the words, only their count.
struct ReceivedCommit {
  long long at_us = 0;
  std::string id;
  int chars = 0;
};
std::vector<ReceivedCommit> receivedCommits(const std::vector<ProgramLogLine>& lines);

// The ids of commits that ran voice commands ("Turn <n> disqualified from
// reconcile: commit <id> executed action command(s) [...]"): their text is
// an action, never typed.
std::vector<std::string> actionCommitIds(const std::vector<ProgramLogLine>& lines);

// What the program typed in its last dictation, as its FIRST_INJECT
// tracking event tells the backend ("pipeline_text": the injected texts,
// voice commands left out, before any turn's reconcile), from the tracking
// events' bodies in the order the backend took them; none before one came.
std::optional<std::string> typedPipelineText(const std::vector<std::string>& tracked_events);

// One change of the target field, from gtk_field's change log: the time
// (microseconds since the epoch) and the whole text after the change.
struct FieldChange {
  long long at_us = 0;
  std::string text;
};
// Lines "<microseconds> view <base64>" of the change log, in order; the
// entry's changes and other lines are left out.
std::vector<FieldChange> viewChanges(std::string_view change_log);

// For each commit whose text the field came to hold, microseconds from the
// commit (`commits`, as the program received them) to the first field change
// at or after it by which the field has grown by the commit's characters
// since just before it: all of them but one, the blank that joins a commit
// to the text before it (which the program may drop or add), and at least
// one. Commits whose text never came (an action, a text rewritten shorter on
// the way) give no figure; the caller leaves the actions out.
std::vector<double> commitToFieldMicros(const std::vector<ReceivedCommit>& commits,
                                        const std::vector<FieldChange>& changes);

// One state the field must come to, in a passage's steps file
// (scripts/passage/NAME.steps): its whole text and, when the step names it,
// its selection in characters (start == end: the caret).
struct FieldStep {
  std::string text;
  std::optional<std::pair<int, int>> selection;
  bool operator==(const FieldStep&) const = default;
};
// The steps, one a line: the text in double quotes, a line break, a quote
// and a backslash escaped with a backslash (\n, \", \\), the selection
// between « and » when the step names it ("One. «Two three.»"), a caret as
// «» alone; blank and '#' lines skipped. None when a line is malformed,
// with `error` naming it.
std::optional<std::vector<FieldStep>> fieldSteps(std::string_view file, std::string* error);
// Whether the field's text and selection are the step's (its selection
// only when it names one).
bool fieldReached(const FieldStep& step, std::string_view text, std::optional<std::pair<int, int>> selection);
// The state in the steps file's form, for the run's report.
std::string shownState(std::string_view text, std::optional<std::pair<int, int>> selection);

// The sample at `percent` of `values` as the benchmarks read it: the sample
// at rank n * percent / 100 of the n sorted samples, the largest when that
// rank is past the end; none when there are none.
std::optional<double> percentile(std::vector<double> values, std::size_t percent);

// The overlay pill's level meter in a picture of the screen: its eleven
// bars' heights in pixels, left to right (a pixel part white counts by its
// share); none when no row of the picture crosses eleven white bars 7 to 9
// pixels apart on the pill's recording colour.
// `at`, when given, is set to the middle bar's centre on the row found.
std::optional<std::vector<double>> pillMeterBars(const QImage& picture, std::pair<int, int>* at = nullptr);

// Where the picture shows a word marked as the history's search marks its
// matches: a solid stretch of the accent's pale tint (14 % over white)
// behind letters drawn in the accent, at least 30 x 8 pixels and wider
// than two and a half heights. The box of the tint, in the picture's
// pixels; none without such a mark.
struct MarkedBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
std::optional<MarkedBox> markedWord(const QImage& picture);

// How many pixels of `picture` inside `area` are within a few steps of
// `colour` on each channel (the renderer's rounding and blending of edges).
int pixelsNear(const QImage& picture, const QRect& area, const QColor& colour);

// Whether the picture shows a filled disc of `colour` between `smallest`
// and `largest` pixels across (each side of its box, which it fills by more
// than half): the overlay pill's outage badge, told from the thin border of
// the same colour around the pill and from a banner's wide strips.
bool showsDisc(const QImage& picture, const QColor& colour, int smallest, int largest);
// The box of the first such disc (the idle pill's start button); none
// without one.
std::optional<QRect> discBox(const QImage& picture, const QColor& colour, int smallest, int largest);

// Each patch of pixels near `colour` (4-connected): its box and its size.
struct ColourPatch {
  QRect box;
  int pixels = 0;
};
std::vector<ColourPatch> colourPatches(const QImage& picture, const QColor& colour);

// Where the open scratchpad's header buttons are in a picture of the
// screen: "Transfer text" (the button filled with `primary`, 24 to 32 px
// tall), "Delete text" (inside the next button, 8 px to its right) and the
// close button (the last of the row, 30 px inside the card's border on the
// same row, `cardEdge` or the last colour of the accent gradient it is
// drawn in). None when no such button is drawn.
struct PadButtons {
  QPoint transfer;
  QPoint remove;
  QPoint close;
};
std::optional<PadButtons> padButtons(const QImage& picture, const QColor& primary, const QColor& cardEdge);
// How far the open scratchpad's card reaches below its header row: from
// the close button's row down the card's right edge (30 px right of the
// close button) to where that edge turns into the bottom corner. None
// without the pad.
std::optional<int> padCardDepth(const QImage& picture, const QColor& primary, const QColor& cardEdge);

// The words of `text` a leak check looks for: those of five or more
// letters, lower-cased (shorter ones, "in" or "2", occur in any log).
std::vector<std::string> leakWords(std::string_view text);
// The first of `words` that `text` holds as a whole word, case ignored;
// empty when none.
std::string heldWord(std::string_view text, const std::vector<std::string>& words);

// The program's own fixed texts, as its files hold them: every run of
// eight or more printable characters with a blank in it, the characters
// one byte each (UTF-8) or two or four (the UTF-16 and UTF-32 literals of
// Qt and of the module), kept as their words, and every literal that is
// one word of five or more letters alone (its vocabulary: the spoken
// punctuation's "colon"). The literals the program's log lines are made
// from are among them ("Session colon command mode resolved (mode={}
// literal_transcript={})").
class FixedTexts {
 public:
  void addBytes(std::string_view bytes);
  // Every regular file below `folder`, links followed; false when none
  // could be read.
  bool addFiles(const std::filesystem::path& folder);
  // Whether one fixed text holds `words` (blank-separated, two or more)
  // one after the other, case ignored, whatever stands between them
  // ("Session colon command" in the engine's line above).
  bool holds(std::string_view words) const;
  // Whether `word` is a literal of its own, case ignored.
  bool isWord(std::string_view word) const;

 private:
  // Each run's words, lower-cased, each word between blanks, one run a
  // line.
  std::string texts_;
  // The one-word literals, lower-cased.
  std::set<std::string, std::less<>> words_;
  mutable std::map<std::string, bool, std::less<>> judged_;
};
// The first of `words` that `text` holds as a whole word, case ignored,
// other than the program's own: a word of its vocabulary (a one-word
// literal: "colon", which it logs as a spoken command's trigger) anywhere,
// and any word where the program's texts put it, with the word before it
// and the word after it on its line (letters only, whatever stands
// between; one of them at either end of the line) following each other in
// a fixed text, as the engine's "Session colon command mode resolved"
// holds a passage's "colon" (also snake-cased into a failure's code). A
// word alone on its line, or among words no fixed text has beside it, is
// dictated text; empty when none.
std::string dictatedWord(std::string_view text, const std::vector<std::string>& words, const FixedTexts& fixed);
// Every text value of `value`, however deep, one per line: what a leak
// check reads of an event or an entry (its dumped form would glue a word
// to the escape before it, "\nContinue" reading "ncontinue").
std::string jsonTexts(const base::Json& value);

// One look at the screen while the overlay is watched.
struct OverlayLook {
  std::optional<std::vector<double>> bars;
  // The target's window was the active one and had the input focus.
  bool focus_on_target = true;
};
// Empty when, during the speech, the focus never left the target, three or
// more looks showed a bar of at least `tall` pixels, in at least two
// profiles, and after the stop no look showed the meter; else what failed.
std::string overlayWatchVerdict(const std::vector<OverlayLook>& speech, const std::vector<OverlayLook>& after,
                                double tall);

}  // namespace runner::testing
