#pragma once
// The accessible form of a Qt Quick text field that hides what it holds (a
// password's echo mode).
//
// This Qt's own object of such a field withholds its name from the
// accessibility bus (a screen reader had nothing to call it) but gives its
// text in the clear through its text interface to any program on the bus:
// the password read back as typed. This object names the field by its
// QML's `accessibleName` property (the label the page shows; this Qt
// withholds the attached `Accessible.name` of such a field from anyone who
// asks) and gives, wherever it gives text, only what the field draws (its
// mask characters while it hides its text, the text itself once it shows
// it): its value, its text interface, and (maskSecretFieldEvents) the text
// of the changes this Qt announces. Writing goes
// on as before (an assistive technology types a password through its
// editable text), with the caret, the selection, the character boxes, the
// description and the states (editable, password, focused, read-only,
// disabled, hidden) and "SetFocus". The accessibility layer asks for a
// field's object while the field is being made, before its echo mode's
// binding may have run: a field that may hide its text declares
// `accessibleName` and is served so from the start (showing its text while
// it does); one that declares none and shows its text when first asked
// for keeps Qt's own object.
class QAccessibleInterface;
class QObject;

namespace uiruntime {

// Whether `object` is a Qt Quick text input (TextInput or a control built
// on it) that declares `accessibleName` or hides its text now.
bool isSecretField(const QObject* object);
QAccessibleInterface* makeSecretFieldAccessible(QObject* field);
// From now on the accessibility layer's announcements of a change to such
// a field's text carry its mask in the text's place; once, GUI thread.
void maskSecretFieldEvents();

}  // namespace uiruntime
