#pragma once
// The accessible form of a Qt Quick text field or text area that names
// itself, and of a field that hides what it holds (a password's echo mode).
//
// This Qt's own object of a field gives no editable text (an assistive
// technology that writes text could not fill it), leaves a text area out
// of the accessible tree unless its QML attaches `Accessible` (a read-only
// text area's words were not there for a screen reader), and withholds the
// name of a field that hides its text (a screen reader had nothing to call
// it) while giving its text in the clear through its text interface to any
// program on the bus: the password read back as typed. This object names
// the field by its QML's `accessibleName` property (the label the page
// shows; this Qt withholds the attached `Accessible.name` of a password
// field from anyone who asks) and gives, wherever it gives text, only what
// the field draws as plain text (its mask characters while it hides its
// text, a rich text area's words without their markup): its value, its
// text interface, and (maskSecretFieldEvents) the text of the changes this
// Qt announces. Writing goes through its editable text (an assistive
// technology types a password that way too), with the caret, the
// selection, the character boxes, the description and the states
// (editable, multi-line for a text area, password, focused, read-only,
// disabled, hidden) and "SetFocus"; a read-only text area is a static text
// read through its text interface. The accessibility layer asks for a
// field's object while the field is being made, before its echo mode's
// binding may have run: a field that may hide its text declares
// `accessibleName` and is served so from the start (showing its text while
// it does); one that declares none and shows its text when first asked
// for keeps Qt's own object.
class QAccessibleInterface;
class QObject;

namespace uiruntime {

// Whether `object` is a Qt Quick text input (TextInput or a control built
// on it) that declares `accessibleName` or hides its text now, or a text
// edit (TextEdit, TextArea) that declares `accessibleName`.
bool isServedField(const QObject* object);
QAccessibleInterface* makeFieldAccessible(QObject* field);
// From now on the accessibility layer's announcements of a change to a
// field that hides its text carry its mask in the text's place; once, GUI
// thread.
void maskSecretFieldEvents();

}  // namespace uiruntime
