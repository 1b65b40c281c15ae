#pragma once
// The account avatar's pastel: one of seven colours picked by a hash of the
// initials. The hash is FNV-1a over the UTF-8 bytes, the same in every
// process (Qt's qHash is seeded per process), and the index is the
// remainder of the unsigned value, so no hash indexes below the palette.
#include <array>
#include <cstdint>
#include <string_view>

#include <QColor>

namespace app {

extern const std::array<QColor, 7> kAvatarPalette;

std::uint32_t stableTextHash(std::string_view utf8);

constexpr std::size_t avatarPaletteIndex(std::uint32_t hash) { return hash % 7u; }

// AccountAvatarButton.colorFor.
QColor avatarColorFor(std::string_view initialsUtf8);

}  // namespace app
