#pragma once
// The sibling product's link texts for QML (Ovelin.Shell singleton
// LinkTexts): escaped rich text with the one link.
#include <QObject>
#include <QString>

namespace app {

class LinkTexts : public QObject {
  Q_OBJECT
 public:
  explicit LinkTexts(QObject* parent = nullptr) : QObject(parent) {}
  Q_INVOKABLE QString orbiskRichText(const QString& text, const QString& linkColor) const;
  Q_INVOKABLE bool hasOrbiskLink(const QString& text) const;
  Q_INVOKABLE QString signUpRichText(const QString& linkColor) const;
};

}  // namespace app
