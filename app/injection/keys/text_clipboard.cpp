#include "app/injection/keys/text_clipboard.h"

#include <utility>

#include <QClipboard>
#include <QGuiApplication>

namespace app {
namespace {

QClipboard* systemClipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? QGuiApplication::clipboard()
                                                                                 : nullptr;
}

FailurePtr refused(std::string_view message) { return makeFailure<TextAutomationFailure>(message); }

}  // namespace

QCoro::Task<Outcome<std::optional<Text>>> QtTextClipboard::readText() {
  QClipboard* clipboard = systemClipboard();
  if (clipboard == nullptr) co_return refused("No clipboard");
  const QString text = clipboard->text(QClipboard::Clipboard);
  if (text.isNull()) co_return std::optional<Text>();
  Text out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (const char32_t c : text.toUcs4()) out.push_back(c);
  co_return std::optional<Text>(std::move(out));
}

QCoro::Task<Outcome<Unit>> QtTextClipboard::writeText(Text text) {
  QClipboard* clipboard = systemClipboard();
  if (clipboard == nullptr) co_return refused("No clipboard");
  const QString written = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
  clipboard->setText(written, QClipboard::Clipboard);
  // A clipboard that could not take ownership keeps its old content.
  if (clipboard->text(QClipboard::Clipboard) != written) co_return refused("The clipboard did not take the text");
  co_return Unit();
}

}  // namespace app
