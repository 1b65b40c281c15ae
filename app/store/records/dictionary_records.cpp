#include "app/store/records/dictionary_records.h"

#include <array>

#include <openssl/evp.h>

#include "app/store/records/record_impl.h"
#include "base/unicode.h"

namespace app {

APP_RECORD_INSTANCE(DictionaryEnrichmentException);
APP_RECORD_INSTANCE(DictionaryEnrichment);
APP_RECORD_INSTANCE(PersonalDictionaryEntry);
APP_RECORD_INSTANCE(VocabularyImportPreview);
APP_RECORD_INSTANCE(VocabularyImportResult);
APP_RECORD_INSTANCE(DictionaryRowView);
APP_RECORD_INSTANCE(DictionaryScreenState);

void DictionaryEnrichmentExceptionFields::appendOwnString(std::string& out) const {
  out += "DictionaryEnrichmentException: ";
  appendValue(out, message);
}

Text enrichmentContent(const PersonalDictionaryEntry& entry) {
  const auto& e = entry.fields();
  Text content = e.misspelledText;
  content += U'|';
  content += e.correctText;
  const auto folded = [](const Text& text) { return base::unicode::to_lower(base::unicode::strip(text)); };
  if (folded(e.misspelledText) == folded(e.correctText)) {
    content += U'|';
    content += e.misspelledTextCaseSensitive.value_or(Text());
    content += U'|';
    content += e.correctTextCaseSensitive.value_or(Text());
  }
  return content;
}

Text enrichmentContentHash(const PersonalDictionaryEntry& entry) {
  const std::string bytes = toUtf8(enrichmentContent(entry));
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  // Fetched once: handing EVP_Digest the built-in method looks the
  // algorithm up again, under a lock, for every entry of a 5,000-entry check.
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, sha256 != nullptr ? sha256 : EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  Text hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += static_cast<char32_t>(kHex[digest[i] >> 4]);
    hex += static_cast<char32_t>(kHex[digest[i] & 0xf]);
  }
  return hex;
}

}  // namespace app
