import QtQuick
import QtQuick.Templates as T
import Ovelin.Shell

// What the selectable pills, cards and chips share: a focusable, hoverable
// box with the click cursor whose action runs on click, Enter or Space,
// exposed as a button with its selected state (or, where the box is one
// choice of several, in the role its user gives it: a radio button).
T.Control {
    id: box

    property string accessibleName: ""
    property bool selected: false
    property bool boxEnabled: true
    property var action: null
    // The click cursor; the basic one while the box cannot act.
    property bool clickable: boxEnabled
    // A press's ink and the pointer's tint over an unselected box, each
    // inside the box's rounded shape; transparent: none.
    property color inkColor: "transparent"
    property color hoverTintColor: "transparent"
    property real boxRadius: 0
    readonly property bool hovered_: mouse.containsMouse
    readonly property bool focused: visualFocus || (activeFocus && focusReason === Qt.TabFocusReason)

    function activate() {
        if (boxEnabled && action !== null)
            action()
    }

    focusPolicy: boxEnabled ? Qt.StrongFocus : Qt.NoFocus
    property int boxRole: Accessible.Button
    // Read by the program's accessible form of a plain control.
    readonly property int accessibleRole: boxRole
    Accessible.role: accessibleRole
    Accessible.name: accessibleName
    Accessible.checkable: true
    Accessible.checked: selected
    // A screen reader presses it as a click does.
    Accessible.onPressAction: box.activate()
    Keys.onPressed: event => {
        if (event.modifiers === Qt.NoModifier
                && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            box.activate()
            event.accepted = true
        }
    }

    Rectangle {
        objectName: "hoverTint"
        parent: box
        anchors.fill: parent
        z: 8
        radius: box.boxRadius
        color: box.hoverTintColor
        visible: box.hovered_ && !box.selected && box.hoverTintColor.a > 0
    }
    InkRipple {
        id: ink

        objectName: "tapInk"
        parent: box
        anchors.fill: parent
        z: 9
        color: box.inkColor
    }
    MouseArea {
        id: mouse
        parent: box
        anchors.fill: parent
        z: 10
        hoverEnabled: true
        enabled: box.boxEnabled
        cursorShape: box.clickable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onPressed: mouse => {
            if (box.inkColor.a > 0)
                ink.spreadFrom(mouse.x, mouse.y)
        }
        onReleased: ink.fadeOut()
        onCanceled: ink.fadeOut()
        onClicked: box.activate()
    }
}
