#pragma once
// The macro screens' world for the Qt Quick tests: the real list, cache,
// repository and screens' models over a scripted server and a signed-in
// store. A fresh world per newWorld().
#include <memory>

#include <QObject>
#include <QStringList>

class MacroScreensFixture : public QObject {
  Q_OBJECT

 public:
  MacroScreensFixture();
  ~MacroScreensFixture() override;

  // `count` macros of every source, one in seven turned off as a duplicate
  // and one in five by the user.
  Q_INVOKABLE void newWorld(int count);
  // The MacroScreens of this world.
  Q_INVOKABLE QObject* screens();
  // The requests the server was sent, each as its JSON text.
  Q_INVOKABLE QStringList sent() const;
  // "title | message" of each snackbar.
  Q_INVOKABLE QStringList toasts() const;
  Q_INVOKABLE bool settled();

 private:
  struct World;
  std::unique_ptr<World> world_;
};
