#include "uiruntime/accessibility/text_accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <memory>
#include <vector>

#include "uiruntime/accessibility/item_accessible_parts.h"

namespace uiruntime {

namespace {

// QQuickText's `textFormat` values.
constexpr int kPlainText = 0;
constexpr int kAutoText = 2;
constexpr int kMarkdownText = 3;
constexpr int kStyledText = 4;

struct LinkSpan {
  QString words;
  QString href;
  bool operator==(const LinkSpan&) const = default;
};

// The text as a document, for a text that is not plain.
std::unique_ptr<QTextDocument> documentOf(const QString& text, int format) {
  auto document = std::make_unique<QTextDocument>();
  if (format == kMarkdownText) {
    document->setMarkdown(text);
  } else {
    document->setHtml(text);
  }
  return document;
}

int effectiveFormat(const QString& text, int format) {
  if (format == kAutoText) return Qt::mightBeRichText(text) ? kStyledText : kPlainText;
  return format;
}

// What the text shows, as plain text, with the links among it.
struct Shown {
  QString plain;
  std::vector<LinkSpan> links;
};

Shown shownOf(const QQuickItem* item) {
  const QString text = item->property("text").toString();
  const int format = effectiveFormat(text, item->property("textFormat").toInt());
  if (format == kPlainText) return {text, {}};
  Shown shown;
  const std::unique_ptr<QTextDocument> document = documentOf(text, format);
  shown.plain = document->toPlainText();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    // One link may run over fragments of different looks.
    bool in_link = false;
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      const QTextCharFormat look = fragment.fragment().charFormat();
      const bool link = look.isAnchor() && !look.anchorHref().isEmpty();
      if (link && in_link && shown.links.back().href == look.anchorHref()) {
        shown.links.back().words += fragment.fragment().text();
      } else if (link) {
        shown.links.push_back({fragment.fragment().text(), look.anchorHref()});
      }
      in_link = link;
    }
  }
  return shown;
}

// Something a screen reader could say: neither blank nor only icon-font
// glyphs (of the private use area).
bool sayable(const QString& plain) {
  for (const uint code : plain.toUcs4()) {
    const QChar::Category category = QChar::category(static_cast<char32_t>(code));
    if (category != QChar::Other_PrivateUse && category != QChar::Separator_Space &&
        category != QChar::Separator_Line && category != QChar::Separator_Paragraph && code != '\n' &&
        code != '\t' && code != '\r') {
      return true;
    }
  }
  return false;
}

// A link of a rich text: a child of the text's object, which owns it.
class LinkAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  LinkAccessible(QQuickItem* text, LinkSpan span) : text_(text), span_(std::move(span)) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }
  bool isValid() const override { return !text_.isNull(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return text_ ? text_->window() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return text_ ? QAccessible::queryAccessibleInterface(text_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text type) const override { return type == QAccessible::Name ? span_.words : QString(); }
  void setText(QAccessible::Text, const QString&) override {}
  // The text's place: this Qt gives no link's own.
  QRect rect() const override { return text_ ? itemScreenRect(text_.data()) : QRect(); }
  QAccessible::Role role() const override { return QAccessible::Link; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!text_) {
      state.invalid = true;
      return state;
    }
    state.linked = true;
    state.invisible = itemHidden(text_.data());
    return state;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (text_ && name == pressAction()) {
      QMetaObject::invokeMethod(text_.data(), "linkActivated", Q_ARG(QString, span_.href));
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QQuickItem> text_;
  LinkSpan span_;
};

// A text its QML makes a button or a link (an "Undo" in a notice) has the
// "Press" action, which emits its attached `Accessible.pressAction` (the
// QML's `Accessible.onPressAction` runs).
class TextAccessible : public ItemAccessible, public QAccessibleActionInterface {
 public:
  explicit TextAccessible(QQuickItem* text) : ItemAccessible(text) {}
  ~TextAccessible() override { dropLinks(); }
  TextAccessible(const TextAccessible&) = delete;
  TextAccessible& operator=(const TextAccessible&) = delete;

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return ItemAccessible::interface_cast(type);
  }

  QAccessibleInterface* child(int index) const override {
    const std::vector<QAccessible::Id>& ids = links();
    return index >= 0 && index < static_cast<int>(ids.size()) ? QAccessible::accessibleInterface(ids[index]) : nullptr;
  }
  int childCount() const override { return static_cast<int>(links().size()); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const std::vector<QAccessible::Id>& ids = links();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (QAccessible::accessibleInterface(ids[i]) == child) return static_cast<int>(i);
    }
    return -1;
  }

  QString text(QAccessible::Text type) const override {
    const QString given = attachedText(type);
    if (type != QAccessible::Name || !given.isEmpty()) return given;
    return item() != nullptr ? shownOf(item()).plain : QString();
  }
  QAccessible::Role role() const override {
    const QObject* attached = attachedAccessibleOf(item());
    const int given = attached != nullptr ? attached->property("role").toInt() : QAccessible::NoRole;
    return given != QAccessible::NoRole ? static_cast<QAccessible::Role>(given) : QAccessible::StaticText;
  }
  QAccessible::State state() const override {
    QAccessible::State state = itemState();
    if (state.invalid) return state;
    // A drawing its QML marks as ignored (a chevron, a search glass) is
    // left out as one that says nothing.
    const QObject* attached = attachedAccessibleOf(item());
    const bool ignored = attached != nullptr && attached->property("ignored").toBool();
    state.invisible = state.invisible || ignored || !sayable(text(QAccessible::Name));
    state.readOnly = true;
    // A text its QML puts in the Tab order (a link drawn as a text) takes
    // the keyboard as a control does.
    state.focusable = item()->activeFocusOnTab() && item()->isEnabled();
    state.focused = item()->hasActiveFocus();
    return state;
  }

  QStringList actionNames() const override {
    const QAccessible::Role shown = role();
    QStringList names;
    if (shown == QAccessible::Button || shown == QAccessible::Link) names.append(pressAction());
    if (item() != nullptr && item()->activeFocusOnTab()) names.append(setFocusAction());
    return names;
  }
  void doAction(const QString& name) override {
    if (item() == nullptr || !item()->isEnabled() || !actionNames().contains(name)) return;
    if (name == setFocusAction()) {
      item()->forceActiveFocus(Qt::OtherFocusReason);
      return;
    }
    pressAttached(item());
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // The links' objects, made again when the text changed its links.
  const std::vector<QAccessible::Id>& links() const {
    std::vector<LinkSpan> now = item() != nullptr ? shownOf(item()).links : std::vector<LinkSpan>{};
    if (now != spans_) {
      dropLinks();
      for (LinkSpan& span : now) {
        link_ids_.push_back(QAccessible::registerAccessibleInterface(new LinkAccessible(item(), span)));
      }
      spans_ = std::move(now);
    }
    return link_ids_;
  }
  void dropLinks() const {
    for (const QAccessible::Id id : link_ids_) QAccessible::deleteAccessibleInterface(id);
    link_ids_.clear();
    spans_.clear();
  }

  mutable std::vector<LinkSpan> spans_;
  mutable std::vector<QAccessible::Id> link_ids_;
};

const QString kSceneTextsName = QStringLiteral("uiruntimeSceneTexts");

// Gives every text of one window's scene, then and later, its attached
// `Accessible` object. A child of the window.
class SceneTexts : public QObject {
 public:
  explicit SceneTexts(QQuickWindow* window) : QObject(window) { setObjectName(kSceneTextsName); }

  void watch(QQuickItem* item) {
    if (item == nullptr) return;
    const auto seen = watched_.constFind(item);
    if (seen != watched_.cend() && !seen->isNull()) return;
    watched_.insert(item, QPointer<QQuickItem>(item));
    if (isQuickText(item)) ensureAttachedAccessible(item);
    // An item that comes later (a page, a list row, a loaded card) comes
    // to an item of the scene.
    connect(item, &QQuickItem::childrenChanged, this, [this, item] {
      for (QQuickItem* child : item->childItems()) watch(child);
    });
    for (QQuickItem* child : item->childItems()) watch(child);
    prune();
  }

 private:
  // An item gone leaves its entry, which a new item at its address takes
  // over; the gone ones are dropped once they could be as many as the rest.
  void prune() {
    if (watched_.size() < prune_at_) return;
    for (auto it = watched_.begin(); it != watched_.end();) it = it->isNull() ? watched_.erase(it) : std::next(it);
    prune_at_ = std::max<qsizetype>(1024, 2 * watched_.size());
  }

  QHash<const QQuickItem*, QPointer<QQuickItem>> watched_;
  qsizetype prune_at_ = 1024;
};

}  // namespace

bool isQuickText(const QObject* object) {
  return object != nullptr && nativeClassNameOf(object) == QByteArrayLiteral("QQuickText");
}

QAccessibleInterface* makeTextAccessible(QQuickItem* text) {
  // Accessible as Qt Quick's own items are: once it has its attached object.
  if (text == nullptr || attachedAccessibleOf(text) == nullptr) return nullptr;
  return new TextAccessible(text);
}

void exposeSceneTexts(QQuickWindow* window) {
  if (window == nullptr || window->findChild<QObject*>(kSceneTextsName, Qt::FindDirectChildrenOnly) != nullptr) return;
  auto* texts = new SceneTexts(window);
  QMetaObject::invokeMethod(
      texts, [texts, window] { texts->watch(window->contentItem()); }, Qt::QueuedConnection);
}

}  // namespace uiruntime
