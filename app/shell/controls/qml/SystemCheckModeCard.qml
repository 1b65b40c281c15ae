import QtQuick
import Ovelin.Shell

// A mode or filter choice of the system check: an optional icon and a
// centred label.
SelectableBox {
    id: card

    property string icon: ""
    property string label

    accessibleName: label
    implicitHeight: 40
    implicitWidth: row.implicitWidth + 28
    boxRadius: 8
    inkColor: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.12)
    hoverTintColor: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.06)

    background: Rectangle {
        radius: 8
        color: card.selected ? Styles.primaryContainer : Styles.surface
        border.width: card.focused ? 2 : 1
        border.color: card.focused || card.selected ? Styles.primary : "#D1D1D6"
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: card.icon !== "" ? 6 : 0
            Text {
                visible: card.icon !== ""
                anchors.verticalCenter: parent.verticalCenter
                font.family: Styles.iconFont
                font.pixelSize: 16
                text: card.icon
                color: card.selected ? Styles.onPrimaryContainer : Styles.onSurface
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: card.label
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 14
                color: card.selected ? Styles.onPrimaryContainer : Styles.onSurface
            }
        }
    }
}
