#pragma once
// The dictionary-enrichment cache's way to its entity: the scoped box,
// built on first read (after checking that the store is open), without
// recovery, and dropped at sign-out so the next read builds a new one.
#include <memory>

#include "app/store/db/user_scoped_box.h"

namespace app {

class DictionaryEnrichmentStoreProvider {
 public:
  DictionaryEnrichmentStoreProvider(ObjectBoxStore& store, SecureStorage& secureStorage)
      : store_(store), secureStorage_(secureStorage) {}

  UserScopedBox<DictionaryEnrichmentEntity>& read() {
    if (!box_) box_ = std::make_unique<UserScopedBox<DictionaryEnrichmentEntity>>(store_, secureStorage_);
    return *box_;
  }
  void reset() { box_.reset(); }

 private:
  ObjectBoxStore& store_;
  SecureStorage& secureStorage_;
  std::unique_ptr<UserScopedBox<DictionaryEnrichmentEntity>> box_;
};

}  // namespace app
