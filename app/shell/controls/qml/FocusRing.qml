import QtQuick
import Ovelin.Shell

// The mark of a control that has the keyboard, for the controls drawn
// without the shared buttons: the shared buttons' ring (2 px of the primary
// colour at 40 %, 2 px outside the box) while `shown`, by default while
// its parent has the keyboard.
Rectangle {
    property bool shown: parent !== null && parent.activeFocus

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -2
    radius: 8
    color: "transparent"
    border.width: 2
    border.color: Styles.focusRing(shown)
    visible: shown
}
