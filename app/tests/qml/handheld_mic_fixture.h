#pragma once
// The handheld-microphone screens' world for the Qt Quick tests: the
// customisation page's and the home card's view models over an in-memory
// configuration, a HID service the test presses buttons into, and a fake
// clock. A fresh world per newScreen().
#include <memory>

#include <QObject>
#include <QString>

class HandheldMicFixture : public QObject {
  Q_OBJECT

 public:
  HandheldMicFixture();
  ~HandheldMicFixture() override;

  // The page's model with `currentName` as the current microphone (none
  // when empty).
  Q_INVOKABLE QObject* newScreen(const QString& currentName);
  Q_INVOKABLE QObject* newCard(const QString& currentName, bool detected);
  Q_INVOKABLE void press(const QString& device, int vendorId, const QString& button);
  Q_INVOKABLE void advance(int ms);
  Q_INVOKABLE bool customizing() const;
  // How often the page asked for an action's documentation.
  Q_INVOKABLE int helpOpens() const;

 private:
  struct World;
  std::unique_ptr<World> world_;
};
