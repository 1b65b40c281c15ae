#include "app/placeholders/paragraph_break.h"

#include <array>

namespace app {

std::optional<TextView> detectParagraphBreak(TextView text) {
  // The longest first: "\r\n\r\n" also begins with "\r\n".
  static constexpr std::array<TextView, 3> kBreaks{U"\r\n\r\n", U"\n\n", U"\r\r"};
  for (TextView paragraphBreak : kBreaks) {
    if (text.starts_with(paragraphBreak)) return paragraphBreak;
  }
  return std::nullopt;
}

}  // namespace app
