#include "platform/data_protection/secret_service_key_vault.h"

#include <string>
#include <string_view>

#include <libsecret/secret.h>
#include <openssl/rand.h>

namespace platform {

namespace {

const SecretSchema* protectionSchema() {
  static const SecretSchema schema = {
      "ovelin.dareduziv.ProtectionKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

constexpr const char* kPurpose = "local-store";

[[noreturn]] void fail(const char* what, GError* error) {
  std::string message = std::string(what) + ": " + (error != nullptr ? error->message : "no reason given");
  if (error != nullptr) g_error_free(error);
  throw KeyVaultUnavailable(message);
}

std::string toHex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xf]);
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The raw key from its stored form; empty for a form that is not ours.
std::string fromHex(const char* text) {
  const std::string_view hex(text);
  if (hex.size() != kProtectionKeyBytes * 2) return {};
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return {};
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return out;
}

// The items that may hold the key, in every collection, with the secrets of
// those that are unlocked (and, where the request allows, the locked ones
// asked to unlock first). Found by the purpose alone: an item whose
// attributes were read while its keyring was locked may carry no schema
// name, and then the key would seem to be missing.
struct StoredKeys {
  GList* items = nullptr;
  ~StoredKeys() { g_list_free_full(items, g_object_unref); }
};

// An item named by another schema is someone else's, whatever its purpose;
// one that names none may be ours.
bool mayBeOurs(SecretItem* item) {
  gchar* schema = secret_item_get_schema_name(item);
  const bool ours = schema == nullptr || *schema == '\0' || std::string_view(schema) == protectionSchema()->name;
  g_free(schema);
  return ours;
}

}  // namespace

SecretServiceKeyVault::SecretServiceKeyVault() : cancellable_(g_cancellable_new()) {}

SecretServiceKeyVault::~SecretServiceKeyVault() { g_object_unref(cancellable_); }

void SecretServiceKeyVault::cancel() { g_cancellable_cancel(static_cast<GCancellable*>(cancellable_)); }

base::Secret SecretServiceKeyVault::loadOrCreateKey(const KeyRequest& request) {
  GCancellable* cancellable = static_cast<GCancellable*>(cancellable_);
  GError* error = nullptr;
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("purpose"), const_cast<char*>(kPurpose));
  int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS;
  if (request.may_prompt) flags |= SECRET_SEARCH_UNLOCK;
  StoredKeys stored;
  stored.items = secret_service_search_sync(nullptr, nullptr, attributes, static_cast<SecretSearchFlags>(flags),
                                            cancellable, &error);
  g_hash_table_unref(attributes);
  if (error != nullptr) fail("the Secret Service could not be asked for the store key", error);
  bool locked = false;
  bool found = false;
  for (GList* entry = stored.items; entry != nullptr; entry = entry->next) {
    SecretItem* item = static_cast<SecretItem*>(entry->data);
    // Whose a locked item is cannot be told; it may be ours.
    if (secret_item_get_locked(item)) {
      locked = true;
      continue;
    }
    if (!mayBeOurs(item)) continue;
    SecretValue* value = secret_item_get_secret(item);
    const char* text = value != nullptr ? secret_value_get_text(value) : nullptr;
    base::Secret key(text != nullptr ? fromHex(text) : std::string());
    if (value != nullptr) secret_value_unref(value);
    // Not a key of our form: someone else's item of the same purpose.
    if (key.empty()) continue;
    found = true;
    if (!request.opens || request.opens(key)) return key;
  }
  // An unlock prompt that was dismissed leaves the key there but locked: a
  // new one under the same name would make the values sealed with it
  // unreadable once the keyring is unlocked again.
  if (locked) throw KeyVaultUnavailable("the store key is in a locked keyring");
  if (found) throw KeyVaultUnavailable("no store key in the Secret Service opens the sealed values");
  if (!request.may_create) throw KeyVaultUnavailable("the Secret Service holds no store key for the sealed values");
  if (g_cancellable_is_cancelled(cancellable)) throw KeyVaultUnavailable("the store key was no longer wanted");
  unsigned char bytes[kProtectionKeyBytes];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw KeyVaultUnavailable("no random bytes for a new store key");
  base::Secret hex(toHex(bytes, sizeof bytes));
  base::Secret key(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
  OPENSSL_cleanse(bytes, sizeof bytes);
  const gboolean saved = secret_password_store_sync(protectionSchema(), SECRET_COLLECTION_DEFAULT,
                                                    "Ovelin Dareduziv local store key", hex.reveal().c_str(), cancellable,
                                                    &error, "purpose", kPurpose, nullptr);
  if (!saved) fail("the Secret Service did not keep the new store key", error);
  return key;
}

}  // namespace platform
