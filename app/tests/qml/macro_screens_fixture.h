#pragma once
// The macro screens' world for the Qt Quick tests: the real list, cache,
// repository and screens' models over a scripted server and a signed-in
// store. A fresh world per newWorld().
#include <memory>

#include <QObject>
#include <QStringList>

namespace app {
class PlaceholderDialogModel;
}

class MacroScreensFixture : public QObject {
  Q_OBJECT

 public:
  MacroScreensFixture();
  ~MacroScreensFixture() override;

  // `count` macros of every source, one in seven turned off as a duplicate
  // and one in five by the user.
  Q_INVOKABLE void newWorld(int count);
  // A world whose macros (all on) have these audio triggers.
  Q_INVOKABLE void newWorldWithTriggers(const QStringList& triggers);
  // Format Macro's requests wait until released; the reply's template.
  Q_INVOKABLE void holdConversions(const QString& templateText, const QString& placeholdersJson);
  Q_INVOKABLE void releaseHeld();
  // What the tours' seam answers while a macro is opened.
  Q_INVOKABLE void setTourRunning(bool running);
  // The MacroScreens of this world.
  Q_INVOKABLE QObject* screens();
  // The requests the server was sent, each as its JSON text.
  Q_INVOKABLE QStringList sent() const;
  // "title | message" of each snackbar.
  Q_INVOKABLE QStringList toasts() const;
  // The addresses opened in the browser, in order.
  Q_INVOKABLE QStringList launched() const;
  Q_INVOKABLE bool settled();

  // A placeholder dialog of `type` ("text", "dropdown" or "number") on its
  // own; with `editing` over an existing definition of two options and a
  // default. The fixture keeps it until the next one.
  Q_INVOKABLE QObject* newPlaceholderDialog(const QString& type, bool editing);
  // How the last dialog ended: "open", "cancelled", "removed", or the saved
  // definition as its JSON.
  Q_INVOKABLE QString placeholderDialogResult() const;

 private:
  struct World;
  std::unique_ptr<World> world_;
  std::unique_ptr<app::PlaceholderDialogModel> placeholderDialog_;
};
