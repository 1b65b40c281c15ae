#pragma once
// The texts a sighted user reads, on the accessibility bus.
//
// This Qt leaves a Qt Quick `Text` out of the accessible tree unless its
// QML gives it an `Accessible` property: a page's headings, labels and
// list rows were not there for a screen reader. Each window's scene is
// watched once it or anything in it is first asked for: every `Text` in it,
// and every one that comes later (a page, a list row, a loaded card), gets
// its attached `Accessible` object, so that it is accessible and Qt Quick's
// own objects list it among their children. Its accessible object is a
// static text named by what the text shows as plain text (its markup
// dropped; an explicit `Accessible.name` wins), and each link of a rich
// text is a child of it, a link named by its words whose "Press" action
// activates it as a click does (the text's `linkActivated`); a text its
// QML makes a button or a link has the "Press" action, which runs its
// `Accessible.onPressAction`. A text that
// shows nothing a screen reader could say (empty, or only icon-font glyphs
// of the private use area), or that its QML marks `Accessible.ignored` (a
// drawn chevron), is hidden.
class QAccessibleInterface;
class QObject;
class QQuickItem;
class QQuickWindow;

namespace uiruntime {

// A Qt Quick `Text` itself (QML types built on it, not Qt's own controls
// such as `Label`, which keep Qt's objects).
bool isQuickText(const QObject* object);
// The accessible object of such a text once it is accessible; null before.
QAccessibleInterface* makeTextAccessible(QQuickItem* text);
// Starts watching the scene of `window` on the next turn of the event loop
// (not inside the accessibility layer's own call that asks for the window);
// later calls for the same window do nothing.
void exposeSceneTexts(QQuickWindow* window);

}  // namespace uiruntime
