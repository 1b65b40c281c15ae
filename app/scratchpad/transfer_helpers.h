#pragma once
// The small pure rules of the pad's transfer and import: which foreground
// applications count, which are remote-session viewers, the copy marker,
// the clipboard formats as the log shows them, where the caret is and
// whether the pad text needs a space before it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/records/focused_text_records.h"
#include "app/store/records/text.h"
#include "uiruntime/channel/channel_value.h"

namespace app {

// A name reported for the foreground application that says something:
// not empty, not "unknown", not this program's own executable (trimmed,
// any case).
bool isUsableAppExe(const std::optional<std::string>& name);
// Remote-session clients, by executable name (trimmed, any case); the
// Citrix ones are the subset whose sessions need the remote field probe.
bool isRemoteViewerExe(const std::optional<std::string>& name);
bool isCitrixViewerExe(const std::optional<std::string>& name);

// U+2063, "ovelin-scratchpad-copy:", the number, U+2063: put on the
// clipboard before a field is copied; still there afterwards, the copy
// did not happen.
Text scratchpadCopyMarker(std::int64_t number);
// A clipboard text that starts as a marker does: never a field's copy.
bool carriesCopyMarker(TextView text);
class ScratchpadCopyMarkers {
 public:
  Text next() { return scratchpadCopyMarker(++count_); }

 private:
  std::int64_t count_ = 0;
};

struct ClipboardFormat {
  std::int64_t id = 0;
  std::string name;
  bool operator==(const ClipboardFormat&) const = default;
};
// The formats of a `describeScratchpadClipboard` reply; what is not a map
// with a string name and a numeric id is skipped.
std::vector<ClipboardFormat> parseClipboardFormats(const uiruntime::ChannelValue& reply);
// "name, name, format 13": line breaks as spaces, trimmed, at most 80
// characters.
inline constexpr std::size_t kFormatLabelLimit = 80;
std::string labelClipboardFormats(const std::vector<ClipboardFormat>& formats);

// The selection start, or the caret without a selection, as a document
// offset within the read text.
std::int64_t caretDocumentOffset(const FocusedTextInfo& info);
// True unless the caret already follows white space or sits at the start
// of the field.
bool needsLeadingSpace(const std::optional<FocusedTextInfo>& info);

}  // namespace app
