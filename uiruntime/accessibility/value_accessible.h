#pragma once
// The accessible form of a plain item drawn as a level bar (a meter of the
// microphone's level): this Qt gives a value only to sliders, spin boxes,
// dials and scroll bars, so a level drawn on an Item reached the bus as a
// progress bar without one. An item whose QML declares `accessibleValue`
// (with `accessibleMinimum` and `accessibleMaximum`) gets an accessible
// object that reads them whenever it is asked, beside its attached role
// (a progress bar when none is given), name and description. Its changes
// are not told: a level moves many times a second, and a screen reader
// reads it when its user asks.
class QAccessibleInterface;
class QObject;
class QQuickItem;

namespace uiruntime {

bool declaresAccessibleValue(const QObject* object);
QAccessibleInterface* makeValueAccessible(QQuickItem* item);

}  // namespace uiruntime
