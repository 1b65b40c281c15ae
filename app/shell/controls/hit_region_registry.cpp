/*
 * Keeps an ordered list of guarded item pointers without duplicates, so an item destroyed before
 * it was removed reads as null instead of dangling.
 */
#include "app/shell/controls/hit_region_registry.h"

#include <algorithm>

namespace app {

void HitRegionRegistry::add(QQuickItem* marker) {
  if (marker == nullptr) return;
  if (std::find(regions_.begin(), regions_.end(), marker) != regions_.end()) return;
  regions_.emplace_back(marker);
  emit regionsChanged();
}

void HitRegionRegistry::remove(QQuickItem* marker) {
  const auto before = regions_.size();
  // Entries of destroyed items go in the same pass, so the signal can fire even when `marker` was
  // not registered.
  std::erase_if(regions_, [marker](const QPointer<QQuickItem>& held) { return held.isNull() || held == marker; });
  if (regions_.size() != before) emit regionsChanged();
}

int HitRegionRegistry::count() const { return static_cast<int>(regions().size()); }

std::vector<QQuickItem*> HitRegionRegistry::regions() const {
  std::vector<QQuickItem*> out;
  for (const auto& held : regions_) {
    if (!held.isNull()) out.push_back(held.data());
  }
  return out;
}

}  // namespace app
