#pragma once
// Known folders for tests: the folders given, changeable at any time.
#include <QString>

#include "uiruntime/plugins/known_folders/known_folders.h"

namespace uiruntime {

class FakeKnownFolders final : public KnownFolders {
 public:
  explicit FakeKnownFolders(QString support = {}, QString temporary = "/tmp", QString config = {})
      : support_(std::move(support)), temporary_(std::move(temporary)), config_(std::move(config)) {}

  QString application_support() override { return support_; }
  QString application_config() override { return config_; }
  QString temporary() override { return temporary_; }
  void set_application_support(QString support) { support_ = std::move(support); }

 private:
  QString support_;
  QString temporary_;
  QString config_;
};

}  // namespace uiruntime
