#pragma once
// The chunk formatter's tagged result for a pending buffer that grows at its
// end, without formatting the whole buffer on every token.
//
// The buffer's input is kept as settled segments, each ending at a sentence
// end, followed by a live tail. While tokens stream into a long buffer, a
// segment settles once the text after it (at least a lookahead's worth)
// leaves its formatted form unchanged; from then on its output is reused. Each call formats only a window: the last
// segments (enough text that no rule reaches across them) and the tail. The
// window's first segment stands at the start of the formatted text, where it
// may differ from its settled form at its edge (leading blanks, the case of
// its first letter); every later window segment must come back exactly as
// settled, or the result is not trusted and the whole text is formatted.
//
// A list sentinel lets later list continuations through, whatever the list
// state says: after one, a window is used only when formatting it with
// every continuation let through gives the same result; otherwise it
// reaches back to the first segment holding a sentinel. Any change of the
// formatter's configuration, or of the settled input, starts again from the
// whole text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/format/regex_formatter.h"
#include "corvane/records/models.h"

namespace corvane {

class SettledTailFormatter {
 public:
  // The formatter outlives this object.
  explicit SettledTailFormatter(const RegexFormatter& formatter) : formatter_(formatter) {}

  // format_tagged(text) of the formatter, reusing what earlier calls
  // settled. A failure of the formatter propagates; the settled segments are
  // dropped first. The result stays valid until the next call or reset;
  // only its part after the settled segments is written again.
  // `same_as_last`: how many leading characters of `text` the caller
  // knows to be those of the previous call's text; they are not compared
  // again.
  const FormattedText& format_tagged(std::u32string_view text, std::size_t same_as_last = 0);
  // How many leading characters of the latest result the result before it
  // (since the last reset) had too, with the same positions among them.
  std::size_t kept_prefix() const { return kept_; }

  // Forgets every settled segment.
  void reset();

  // Settled segments (for tests and counters).
  std::size_t settled_segments() const { return segments_.size(); }
  // Calls whose window did not read as settled, so that the whole text was
  // formatted.
  std::int64_t fallbacks() const { return fallbacks_; }

 private:
  struct Segment {
    std::size_t input_end = 0;   // in the settled input
    std::size_t output_end = 0;  // in the settled output
    // A list-context sentinel; one only the simple triggers write.
    bool holds_list_context = false;
    bool holds_simple_list_context = false;
  };
  // One formatting of the window plus some input after it, read against
  // the settled segments: `fresh_from` is where, in `formatted`, the text
  // after the window's segments begins.
  struct WindowFormat {
    FormattedText formatted;
    std::size_t fresh_from = 0;
  };

  // The first segment of the window: the segments after it hold enough
  // text.
  std::size_t window_start() const;
  std::size_t input_begin(std::size_t segment) const { return segment == 0 ? 0 : segments_[segment - 1].input_end; }
  std::size_t output_begin(std::size_t segment) const {
    return segment == 0 ? 0 : segments_[segment - 1].output_end;
  }
  // The window's input from segment `first` on, followed by `tail`,
  // formatted by `formatter` and checked; nothing when the window's
  // segments did not come back as settled.
  std::optional<WindowFormat> format_window(const RegexFormatter& formatter, std::size_t first,
                                            std::u32string_view tail) const;
  // format_window over the window, or over a wider one where list
  // sentinels before the window could change it.
  std::optional<WindowFormat> checked_window(std::u32string_view tail) const;
  // Settles the first sentence-ended segment of `tail` whose form
  // `whole_tail`, the window formatted with all of `tail`, leaves unchanged.
  void settle(std::u32string_view tail, const WindowFormat& whole_tail);
  // Drops the segments from the first one `whole`, the whole text's
  // result, does not confirm.
  void keep_matching(const FormattedText& whole);
  void append_segment(std::u32string_view input, const FormattedText& formatted, std::size_t from, std::size_t to);
  // The result: the settled output, then the window's part after it.
  void assemble(const WindowFormat& window);
  bool configuration_changed();

  const RegexFormatter& formatter_;
  std::optional<RegexFormatter::Configuration> configuration_;
  // The formatter with list continuations replaced everywhere; null when
  // the list state already lets them all through.
  std::unique_ptr<RegexFormatter> open_gate_;
  // Set up with open_gate_: the formatter with a list-state question that
  // answers as the formatter's own did and records being asked. A window
  // it formats without being asked reads the same through the open gate.
  std::unique_ptr<RegexFormatter> gate_probe_;
  std::shared_ptr<bool> gate_asked_ = std::make_shared<bool>(false);
  std::u32string settled_input_;
  FormattedText settled_;
  std::vector<Segment> segments_;
  // The input up to here holds no untried cut.
  std::size_t rejected_to_ = 0;
  // The length of the text of the last call.
  std::size_t last_size_ = 0;
  // The latest result; it always opens with the settled output.
  FormattedText out_;
  std::size_t kept_ = 0;
  std::int64_t fallbacks_ = 0;
};

}  // namespace corvane
