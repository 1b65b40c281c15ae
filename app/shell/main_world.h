#pragma once
// The main engine's world (its composition root): what the boot keeps for
// the life of the engine. Owned by the engine.
#include <QObject>

#include <utility>

#include "app/shell/boot_log.h"

namespace app {

class MainWorld : public QObject {
 public:
  explicit MainWorld(BootLog boot_log) : boot_log_(std::move(boot_log)) {}

  BootLog& bootLog() { return boot_log_; }

 private:
  BootLog boot_log_;
};

}  // namespace app
