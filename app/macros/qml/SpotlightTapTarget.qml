import QtQuick

// Covers the spotlight rectangle with a click cursor and hands a tap to
// the step's target action.
MouseArea {
    id: target

    // {left, top, right, bottom}, or null.
    property var spotlight: null
    property var action: null

    objectName: "spotlightTapTarget"
    visible: spotlight !== null && spotlight !== undefined
    x: visible ? spotlight.left : 0
    y: visible ? spotlight.top : 0
    width: visible ? spotlight.right - spotlight.left : 0
    height: visible ? spotlight.bottom - spotlight.top : 0
    cursorShape: Qt.PointingHandCursor
    onClicked: if (typeof action === "function") action()
}
