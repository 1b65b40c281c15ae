#pragma once
// The sound-alike keys of a word, so that screens and services compare
// words by how they sound: Double Metaphone codes of at most six
// characters, the primary one and the alternates.
#include <cstddef>
#include <set>
#include <string>

#include "app/store/records/text.h"

namespace app {

inline constexpr std::size_t kPhoneticEncoderCodeLength = 6;

struct PhoneticKeys {
  std::string primary{};
  std::set<std::string> alternates{};

  bool operator==(const PhoneticKeys&) const = default;
};

class PhoneticEncoder {
 public:
  // Empty keys for an empty word and for one with nothing to pronounce.
  static PhoneticKeys encode(TextView word);
};

}  // namespace app
