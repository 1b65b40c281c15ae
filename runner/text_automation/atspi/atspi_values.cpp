/*
 * Translates AT-SPI roles and C strings into the program's own Role and std::string; neither
 * function keeps any state between calls.
 */
#include "runner/text_automation/atspi/atspi_values.h"

#include "base/utf.h"

namespace runner::text_automation {

Role RoleOfAtspi(AtspiRole role) {
  switch (role) {
    case ATSPI_ROLE_APPLICATION: return Role::Application;
    case ATSPI_ROLE_FRAME: return Role::Frame;
    case ATSPI_ROLE_WINDOW: return Role::Window;
    case ATSPI_ROLE_DIALOG: return Role::Dialog;
    case ATSPI_ROLE_PANEL: return Role::Panel;
    case ATSPI_ROLE_FILLER: return Role::Filler;
    case ATSPI_ROLE_ENTRY: return Role::Entry;
    case ATSPI_ROLE_PASSWORD_TEXT: return Role::PasswordText;
    case ATSPI_ROLE_TEXT: return Role::Text;
    case ATSPI_ROLE_PARAGRAPH: return Role::Paragraph;
    case ATSPI_ROLE_STATIC: return Role::Static;
    case ATSPI_ROLE_LABEL: return Role::Label;
    case ATSPI_ROLE_HEADING: return Role::Heading;
    case ATSPI_ROLE_SECTION: return Role::Section;
    case ATSPI_ROLE_DOCUMENT_WEB: return Role::DocumentWeb;
    case ATSPI_ROLE_DOCUMENT_TEXT: return Role::DocumentText;
    case ATSPI_ROLE_DOCUMENT_FRAME: return Role::DocumentFrame;
    case ATSPI_ROLE_LINK: return Role::Link;
    case ATSPI_ROLE_PUSH_BUTTON: return Role::PushButton;
    // Kept apart from the default: an invalid role becomes Unknown, while a valid one that has no
    // case here becomes Other.
    case ATSPI_ROLE_INVALID: return Role::Unknown;
    default: return Role::Other;
  }
}

// The round trip through UTF-32 is what replaces malformed bytes; well-formed text such as "abc"
// comes back unchanged. Null is answered first, since the conversion needs a string to read.
std::string CleanUtf8(const char* text) {
  if (text == nullptr) return {};
  return base::u32_to_utf8(base::utf8_to_u32(text));
}

}  // namespace runner::text_automation
