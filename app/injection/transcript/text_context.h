#pragma once
// The text around the caret that a dictated chunk is fitted to, taken from
// a read of the focused field.
#include "app/store/records/focused_text_records.h"
#include "app/store/records/injection_records.h"

namespace app {

// The read's context: the caret is the selection start when text is
// selected; the read succeeded when it is a text field.
TextContext textContextFromFocusedText(const FocusedTextInfo& read);

}  // namespace app
