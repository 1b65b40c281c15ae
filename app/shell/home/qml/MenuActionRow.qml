import QtQuick
import Ovelin.Shell

// One row of a small action menu: an icon and a label that highlight under
// the pointer or while the row has the keyboard; Tab reaches it, Enter or
// Space acts as a click.
Rectangle {
    id: row

    property string icon
    property string label
    property var action: null
    property color iconColor: Styles.menuIcon
    readonly property bool hovered: mouse.containsMouse

    Accessible.role: Accessible.Button
    Accessible.name: label
    // A screen reader presses it as a click does.
    Accessible.onPressAction: if (row.action !== null) row.action()
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            if (row.action !== null)
                row.action()
            event.accepted = true
        }
    }
    implicitHeight: content.implicitHeight + 16
    color: hovered || activeFocus ? Styles.menuHover : "transparent"
    radius: 4

    Row {
        id: content

        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Text {
            objectName: "rowIcon"
            text: row.icon
            font.family: Styles.iconFont
            font.pixelSize: 16
            color: row.iconColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "rowLabel"
            text: row.label
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.menuText
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        id: mouse

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (row.action !== null) row.action()
    }
}
