import QtQuick
import Ovelin.Shell

// One selectable reason of the rating form.
SelectableBox {
    id: chip

    property string label

    accessibleName: label
    objectName: "CategoryChip(" + label + ")"
    implicitHeight: 32
    implicitWidth: text.implicitWidth + 24

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.margins: -2
            radius: 8
            visible: chip.focused
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.45)
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: chip.selected ? Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.12)
                                 : (chip.hovered_ || chip.focused ? "#F2F2F5" : "#FFFFFF")
            border.width: chip.selected ? 0 : 1
            border.color: "#D1D1D6"
            Behavior on color { ColorAnimation { duration: 150 } }
        }
    }
    contentItem: Text {
        id: text
        text: chip.label
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 13
        font.weight: chip.selected ? Font.DemiBold : Font.Medium
        color: chip.selected ? Styles.primary : Styles.onSurface
    }
}
