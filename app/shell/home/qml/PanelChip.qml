import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Ovelin.Shell

// A chip of the dictation panel: the current setting, and a small menu
// that opens 4 px above it. A tap outside the menu, Escape, the keyboard
// leaving the menu (Tab past its last option) or the menu's own action
// closes it; the keyboard that was in the menu comes back to the chip. A
// screen reader is told whether the menu is open.
T.Control {
    id: chip

    property string label
    property string leading: ""
    property string tooltip: ""
    property string semanticLabel: label
    property bool onAccent: false
    property int popupWidth: 170
    // The label is cut with an ellipsis past this width (0: never).
    property real labelMaxWidth: 0
    property bool alignRight: false
    property Component menu: null
    property var popupEntry: null
    readonly property bool popupOpen: popupEntry !== null
    readonly property bool highlighted: popupOpen || visualFocus || mouse.containsMouse
    // Read by the program's accessible form of a plain control.
    readonly property bool accessibleExpanded: popupOpen

    function toggle() {
        if (popupOpen)
            close()
        else
            open()
    }
    function open() {
        if (menu === null || popupOpen)
            return
        const layer = chip.Window.contentItem
        const entry = popupLayer.createObject(layer, { chip: chip })
        if (entry === null)
            return
        popupEntry = entry
    }
    // The keyboard that was in the menu (Escape, a choice) comes back to
    // the chip; one that left the menu stays where it went.
    function close() {
        const hadKeys = popupEntry !== null && popupEntry.activeFocus
        if (popupEntry !== null)
            popupEntry.destroy()
        popupEntry = null
        if (hadKeys && chip.visible)
            chip.forceActiveFocus(Qt.TabFocusReason)
    }

    focusPolicy: Qt.TabFocus
    implicitHeight: 28
    implicitWidth: row.implicitWidth + 20
    // Read by the program's accessible form of a plain control.
    readonly property int accessibleRole: Accessible.Button
    Accessible.role: accessibleRole
    Accessible.name: semanticLabel
    // A screen reader presses it as a click does.
    Accessible.onPressAction: chip.toggle()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            chip.toggle()
            event.accepted = true
        }
    }
    Component.onDestruction: close()

    background: Rectangle {
        radius: 8
        color: chip.onAccent ? Qt.rgba(1, 1, 1, chip.highlighted ? 0.28 : 0.18)
                             : (chip.highlighted ? "#E7EAFD" : "#F1F3FE")
    }
    contentItem: Item {
        Row {
            id: row

            anchors.centerIn: parent
            spacing: 4
            Spinner {
                visible: chip.leading === "spinner"
                size: 12
                color: chip.onAccent ? "#FFFFFF" : Styles.primary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                visible: chip.leading !== "spinner" && chip.leading !== ""
                text: chip.leading
                font.family: Styles.iconFont
                font.pixelSize: 14
                color: chip.onAccent ? "#FFFFFF" : Styles.primary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "chipLabel"
                text: chip.label
                width: chip.labelMaxWidth > 0 ? Math.min(implicitWidth, chip.labelMaxWidth) : implicitWidth
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: Font.Bold
                color: chip.onAccent ? "#FFFFFF" : Styles.primary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: "\ue5ce"
                font.family: Styles.iconFont
                font.pixelSize: 14
                color: chip.onAccent ? "#FFFFFF" : Styles.primary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    MouseArea {
        id: mouse

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.toggle()
    }
    AppToolTip {
        visible: chip.tooltip !== "" && mouse.containsMouse && !chip.popupOpen
        text: chip.tooltip
    }

    Component {
        id: popupLayer

        FocusScope {
            id: layer

            property Item chip
            readonly property point chipPos: chip.mapToItem(layer, 0, 0)

            objectName: "chipPopup"
            anchors.fill: parent
            z: 950
            focus: true
            Component.onCompleted: forceActiveFocus()
            Keys.onEscapePressed: chip.close()
            // The keyboard gone elsewhere in the window closes the menu (a
            // window that lost the keyboard to another program keeps it).
            onActiveFocusChanged: if (!activeFocus) Qt.callLater(layer.closeIfLeft)
            function closeIfLeft() {
                const window = layer.Window.window
                if (window !== null && window.active && !layer.activeFocus && window.activeFocusItem !== null
                        && chip.popupEntry === layer)
                    chip.close()
            }

            MouseArea {
                anchors.fill: parent
                onClicked: chip.close()
            }
            Loader {
                id: menuLoader

                objectName: "chipMenu"
                width: chip.popupWidth
                x: chip.alignRight ? layer.chipPos.x + chip.width - width : layer.chipPos.x
                y: layer.chipPos.y - 4 - height
                sourceComponent: chip.menu
                focus: true
            }
        }
    }
}
