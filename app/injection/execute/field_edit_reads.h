#pragma once
// What a voice command did to the field's text, from the field read just
// before it and just after: the one stretch that changed, with a little of
// the text on either side to find its place in the session's transcript
// by. Reads of windows are compared in document offsets; a change whose
// far side either read did not reach (a window cut short before the field's
// end) cannot be told from a shift and gives nothing.
#include <cstddef>
#include <optional>

#include "app/dictation/transcript_edit_log.h"
#include "app/store/records/focused_text_records.h"

namespace app {

// The characters of surroundings an edit carries on each side.
inline constexpr std::size_t kFieldEditContextChars = 64;

// None when the two reads are of different fields, the text did not
// change, or the change cannot be placed (see above).
std::optional<FieldEdit> fieldEditBetween(const FocusedTextInfo& before, const FocusedTextInfo& after);

}  // namespace app
