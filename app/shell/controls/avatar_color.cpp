#include "app/shell/controls/avatar_color.h"

namespace app {

const std::array<QColor, 7> kAvatarPalette = {
    QColor::fromRgb(0xD1E6FA), QColor::fromRgb(0xFB8180), QColor::fromRgb(0xCFD6FC), QColor::fromRgb(0xE2DAEF),
    QColor::fromRgb(0xFFD699), QColor::fromRgb(0xB9DFBB), QColor::fromRgb(0xB6E6EE),
};

std::uint32_t stableTextHash(std::string_view utf8) {
  std::uint32_t hash = 2166136261u;
  for (const char c : utf8) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

QColor avatarColorFor(std::string_view initialsUtf8) {
  return kAvatarPalette[avatarPaletteIndex(stableTextHash(initialsUtf8))];
}

}  // namespace app
