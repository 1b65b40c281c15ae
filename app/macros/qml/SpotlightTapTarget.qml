import QtQuick

// Covers the spotlight rectangle with a click cursor and hands a tap to
// the step's target action. It is also a button of its own, named `name`:
// in the Tab order, pressed by Enter or Space (or a screen reader's
// Press), as the spotlit element under it would be.
MouseArea {
    id: target

    // {left, top, right, bottom}, or null.
    property var spotlight: null
    property var action: null
    property string name: ""

    function trigger() {
        if (typeof action === "function")
            action()
    }

    objectName: "spotlightTapTarget"
    visible: spotlight !== null && spotlight !== undefined
    x: visible ? spotlight.left : 0
    y: visible ? spotlight.top : 0
    width: visible ? spotlight.right - spotlight.left : 0
    height: visible ? spotlight.bottom - spotlight.top : 0
    cursorShape: Qt.PointingHandCursor
    onClicked: trigger()
    // Always in the Tab order: a hidden one is passed over, and one that
    // hides while it has the keyboard needs no change of it.
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.focusable: true
    Accessible.onPressAction: trigger()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            target.trigger()
            event.accepted = true
        }
    }

    FocusRing { radius: 10 }
}
