#pragma once
// The built-in root certificates added to the process's default TLS trust
// (Qt's default configuration) at boot, so that servers whose chains end in
// them verify on a machine whose store lacks them. The roots are the
// engine's carried ones; one not carried is reported and skipped.
#include <functional>
#include <span>
#include <string_view>

#include "base/carried_roots.h"

namespace app {

using BootLine = std::function<void(std::string_view line)>;
// Adds one root to the trust; throws when it cannot.
using RootAdder = std::function<void(const base::BundledRoot& root)>;

// Adds to the default configuration of this process's Qt network stack.
void addToDefaultTrust(const base::BundledRoot& root);

// The number added; one "[TLS] Could not trust bundled root ..." line per
// failure and the "[TLS] Trusted n of m ..." summary. Never throws.
int trustBuiltInRootCertificates(const BootLine& log, std::span<const base::BundledRoot> roots = base::BUNDLED_ROOTS,
                                 const RootAdder& add = addToDefaultTrust);

}  // namespace app
