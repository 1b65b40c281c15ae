import QtQuick
import Ovelin.Shell

// One row of a small action menu: an icon and a label that highlight under
// the pointer.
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
    implicitHeight: content.implicitHeight + 16
    color: hovered ? Styles.menuHover : "transparent"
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
