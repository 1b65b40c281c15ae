#pragma once
// The scratchpad's clipboard: rich text (RTF) with its plain text written
// and read back, the plain text read, the formats listed with their X
// atoms, and the number of clipboard changes seen. Over QClipboard, on the
// GUI thread; the automation thread's form hops there for each call and
// takes an owner that does not answer within a second as a busy clipboard.
// Other programs' content is bounded and checked here: nothing throws.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QClipboard;

namespace runner {
class NativeLog;
}

namespace runner::text_automation {
class GuiThread;
}

namespace runner::text_automation::clipboard {

// Rich text written or read: 1 to 4 MiB.
inline constexpr std::size_t kMaxRtfBytes = 4'194'304;
// The plain text written beside rich text, in UTF-16 units.
inline constexpr std::size_t kMaxTextBesideRtfUnits = 4'194'304;
// Plain text read, in bytes.
inline constexpr std::size_t kMaxTextReadBytes = 8'388'608;
inline constexpr std::size_t kMaxListedFormats = 64;
inline constexpr std::size_t kMaxFormatNameLength = 80;
// How long the clipboard's owner has to answer before the clipboard counts
// as busy.
inline constexpr std::chrono::milliseconds kOwnerAnswerBound{1000};

// The rich-text types, the first one written and read first.
inline constexpr std::string_view kRtfType = "text/rtf";
inline constexpr std::string_view kRtfReadTypes[] = {"text/rtf", "application/rtf", "text/richtext"};
inline constexpr std::string_view kUtf8TextType = "text/plain;charset=utf-8";

struct TextRead {
  bool busy = false;
  // UTF-8; nullopt when the clipboard holds no usable text.
  std::optional<std::string> text;
};

struct RtfRead {
  bool busy = false;
  // Rich text was offered but it was empty, began with NUL or was over the
  // limit.
  bool invalid = false;
  // Up to the first NUL; empty when there is no rich text.
  std::vector<std::uint8_t> bytes;
};

struct FormatEntry {
  std::uint32_t id = 0;
  std::string name;
  bool operator==(const FormatEntry&) const = default;
};

struct FormatList {
  bool busy = false;
  std::vector<FormatEntry> formats;
};

struct RtfWrite {
  bool busy = false;
  bool written = false;
};

// The X atom of a target name (0 when none).
using AtomOf = std::function<std::uint32_t(const std::string& name)>;

// QClipboard's content as the scratchpad reads and writes it; GUI thread.
class ScratchpadClipboardStore {
 public:
  // `atom_of` names the formats' ids; empty: the X connection of the
  // application (0 without one).
  ScratchpadClipboardStore(QClipboard* clipboard, AtomOf atom_of = {});

  bool available() const { return clipboard_ != nullptr; }
  // With `touch_rtf`, the rich text is asked for first (an owner that makes
  // its formats on demand makes it too) and not used.
  std::optional<std::string> readText(bool touch_rtf) const;
  RtfRead readRtf() const;
  std::vector<FormatEntry> listFormats() const;
  // Both or nothing; the caller checked the limits.
  bool writeRtfAndText(const std::vector<std::uint8_t>& rtf, std::string_view utf8);

 private:
  QClipboard* clipboard_;
  AtomOf atom_of_;
};

// The service's clipboard; automation thread.
class ScratchpadClipboard {
 public:
  virtual ~ScratchpadClipboard() = default;
  virtual TextRead readText(bool render_rich_text_first) = 0;
  virtual RtfRead readRtf() = 0;
  virtual FormatList listFormats() = 0;
  // Not written, and not busy, for rich text of no bytes or over the limit
  // or a text over its limit; the clipboard is left as it was then.
  virtual RtfWrite writeRtfAndText(const std::vector<std::uint8_t>& rtf, std::string_view utf8) = 0;
  // Clipboard changes seen since the object was made.
  virtual std::int64_t changes() = 0;
};

// Over the application's QClipboard, reached through `gui`. Made on the GUI
// thread.
std::unique_ptr<ScratchpadClipboard> MakeQtScratchpadClipboard(NativeLog& log, GuiThread& gui);
// The same over a given clipboard and atom names (the tests').
std::unique_ptr<ScratchpadClipboard> MakeQtScratchpadClipboard(NativeLog& log, GuiThread& gui, QClipboard* clipboard,
                                                               AtomOf atom_of);

}  // namespace runner::text_automation::clipboard
