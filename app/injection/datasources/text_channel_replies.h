#pragma once
// Reading the native text channel's replies. A reply map's missing (or
// null) key takes the record's value for a missing key, and a key of the
// wrong kind fails the read (it throws, for the datasource's caller to
// report); texts are UTF-8 on the wire and code points here.
#include <optional>

#include "app/injection/automation/text_datasource.h"
#include "app/injection/automation/text_read_records.h"
#include "uiruntime/channel/channel_value.h"

namespace app {

FocusedTextInfo focusedTextInfoFromMap(const uiruntime::ChannelMap& reply);
FocusedSelectionInfo focusedSelectionInfoFromMap(const uiruntime::ChannelMap& reply);
// A map, or a bare bool from an older desktop program; anything else is an
// invalid payload. A map value of another kind than its key's throws.
SelectionByTextResult selectionByTextResultFromReply(const uiruntime::ChannelValue& reply);
// The entries with string keys.
FormatAttributes formatAttributesFromMap(const uiruntime::ChannelMap& reply);

}  // namespace app
