#pragma once
// The accessible form of a plain Qt Quick template control (T.Control).
//
// This Qt puts a plain control's own C++ class's accessible role (none) in
// place of what its QML gives as `Accessible.role` once the control is
// complete while the accessibility is on: none reaches the accessibility
// bus as a filler, so a button drawn on T.Control is read as a kind of
// panel, never as a button. The QML states its role a second time in its
// own `accessibleRole` property, which this object reads when the attached
// role is none. And
// the control's accessible object is made as its `Accessible` properties
// are attached, before their bindings have given them a value, so nothing
// read at that moment can say what it will be. The factory installed here
// gives each object whose class is T.Control itself (QML types built on
// it, not Qt's own controls, which keep Qt's objects) an accessible object
// that reads its attached properties whenever it is asked: the role (a
// filler while none is given), name, description and states (focusable,
// focused, pressed, checkable, checked, selected, default button, disabled
// (also while its QML's own `interactive` is false), hidden, and, for a
// control whose QML declares `accessibleExpanded` (a chip or a filter that
// opens a menu), expandable with a popup, expanded or collapsed, each
// change of it told as this Qt tells a change of the checked state), its
// place on the screen, and for a button, a radio button, a check box or a
// combo box the "Press" action, which emits the attached
// `Accessible.pressAction` (the QML's `Accessible.onPressAction` runs),
// beside "SetFocus" for a focusable one. A button (a radio button, a check
// box) has no accessible children; any other control has the accessible
// items below it, as Qt Quick's own objects have. A plain item drawn as a
// button (a mouse area, an icon drawn on an Item) that declares
// `accessibleExpanded` gets the same object: this Qt's own has no such
// state.
namespace uiruntime {

// Installs the factory once; later calls do nothing. GUI thread, after the
// application object exists. The same factory serves the scenes' texts
// (text_accessible.h) and the fields and text areas that name themselves
// or hide their text (field_accessible.h).
void installControlAccessibility();

}  // namespace uiruntime
