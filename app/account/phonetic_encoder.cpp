#include "app/account/phonetic_encoder.h"

#include "base/double_metaphone.h"

namespace app {

PhoneticKeys PhoneticEncoder::encode(TextView word) {
  if (word.empty()) return {};
  const base::MetaphoneCodes codes = base::double_metaphone(toUtf8(word), kPhoneticEncoderCodeLength);
  if (codes.primary.empty()) return {};
  PhoneticKeys keys{.primary = codes.primary, .alternates = {}};
  if (!codes.alternate.empty()) keys.alternates.insert(codes.alternate);
  return keys;
}

}  // namespace app
