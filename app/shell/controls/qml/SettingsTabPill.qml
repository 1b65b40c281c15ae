import QtQuick
import Ovelin.Shell

// A tab of the account settings page: icon and label in a rounded pill.
SelectableBox {
    id: pill

    property string icon
    property string label

    accessibleName: label
    implicitHeight: 36
    implicitWidth: row.implicitWidth + 28
    boxRadius: 8
    inkColor: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.12)
    hoverTintColor: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.06)

    background: Rectangle {
        radius: 8
        color: pill.selected ? Styles.primaryContainer : Styles.surface
        border.width: pill.focused ? 2 : 1
        border.color: pill.focused || pill.selected ? Styles.primary : "#D1D1D6"
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                font.family: Styles.iconFont
                font.pixelSize: 16
                text: pill.icon
                color: pill.selected ? Styles.onPrimaryContainer : Styles.onSurface
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: pill.label
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: pill.selected ? Styles.onPrimaryContainer : Styles.onSurface
            }
        }
    }
}
