#pragma once
// The hotkey screens' world for the Qt Quick tests: the settings view model
// over the real registration service on fake global hotkeys and bindings
// kept in memory. A fresh world per newModel().
#include <memory>

#include <QObject>

class HotkeySettingsFixture : public QObject {
  Q_OBJECT

 public:
  HotkeySettingsFixture();
  ~HotkeySettingsFixture() override;

  // A model whose bindings are loaded.
  Q_INVOKABLE QObject* newModel();
  Q_INVOKABLE bool hotkeysPaused() const;
  // How many combinations the fake desktop holds.
  Q_INVOKABLE int registeredHotkeys() const;
  // The model's requests have ended.
  Q_INVOKABLE bool settled();
  Q_INVOKABLE void failSaves(bool fail);

 private:
  struct World;
  std::unique_ptr<World> world_;
};
