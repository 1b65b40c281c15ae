#pragma once
// What the readers of the accessibility tree make of AT-SPI's values: an
// element's role and the text another program hands over.
#include <atspi/atspi-constants.h>

#include <string>

#include "runner/text_automation/accessibility.h"

namespace runner::text_automation {

Role RoleOfAtspi(AtspiRole role);
// Text from another program: invalid UTF-8 becomes U+FFFD; none is empty.
std::string CleanUtf8(const char* text);

}  // namespace runner::text_automation
