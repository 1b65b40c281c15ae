import QtQuick

// The overlay's icon button (the pad's close, size toggle and placement
// toggle, the notices' dismiss buttons): 28 x 28, a glyph of the icon font,
// its title as tooltip and accessible name, a light highlight under the
// pointer or while it has the keyboard, `pressed` on a click, Enter or
// Space and `pointerDown` as the press begins.
Item {
    id: button

    property OverlayPalette colours
    property string glyph
    property string title
    // Read after the name: the state the button's action changes.
    property string description
    property var pressed: null
    property var pointerDown: null
    readonly property bool hovered: mouse.containsMouse

    function press() {
        if (button.pointerDown !== null)
            button.pointerDown()
        if (button.pressed !== null)
            button.pressed()
    }

    width: 28
    height: 28
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: description
    // A screen reader presses it as a click does.
    Accessible.onPressAction: button.press()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            button.press()
            event.accepted = true
        }
    }

    Rectangle {
        objectName: "hoverHighlight"
        anchors.fill: parent
        radius: 6
        color: button.colours.lightTint
        visible: mouse.containsMouse || button.activeFocus
    }
    Text {
        anchors.centerIn: parent
        text: button.glyph
        font.family: button.colours.iconFont
        font.pixelSize: 18
        color: button.colours.darkText
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: {
            if (button.pointerDown !== null)
                button.pointerDown()
        }
        onClicked: {
            if (button.pressed !== null)
                button.pressed()
        }
    }
    AppToolTip {
        visible: button.title !== "" && mouse.containsMouse
        text: button.title
    }
}
