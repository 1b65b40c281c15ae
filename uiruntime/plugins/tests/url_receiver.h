#pragma once
// A URL handler for QDesktopServices::setUrlHandler: it stands in for the
// desktop's browser and mail client and keeps what it was asked to open.
#include <QList>
#include <QObject>
#include <QUrl>

namespace uiruntime {

class UrlReceiver : public QObject {
  Q_OBJECT

 public:
  const QList<QUrl>& received() const { return received_; }

 public slots:
  void handle(const QUrl& url) { received_.append(url); }

 private:
  QList<QUrl> received_;
};

}  // namespace uiruntime
