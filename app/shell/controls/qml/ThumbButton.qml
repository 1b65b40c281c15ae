import QtQuick
import Ovelin.Shell

// One of the two large rating buttons: a 26 px glyph above the label.
SelectableBox {
    id: thumb

    property string icon
    property string selectedIcon
    property string label
    readonly property bool lit: selected || hovered_ || focused

    accessibleName: label
    objectName: "ThumbButton(" + label + ")"
    implicitWidth: 120
    implicitHeight: 76

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.margins: -2
            radius: 14
            visible: thumb.focused
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.45)
        }
        Rectangle {
            objectName: "thumbFill"
            anchors.fill: parent
            radius: 12
            color: thumb.selected ? Styles.primaryContainer : (thumb.hovered_ || thumb.focused ? "#F2F2F5" : "#FFFFFF")
            border.width: thumb.lit ? 1.5 : 1
            border.color: thumb.lit ? Styles.primary : "#D1D1D6"
            Behavior on color { ColorAnimation { duration: 150 } }
        }
    }
    contentItem: Column {
        spacing: 4
        topPadding: 10
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            font.family: Styles.iconFont
            font.pixelSize: 26
            text: thumb.selected ? thumb.selectedIcon : thumb.icon
            color: thumb.lit ? Styles.primary : "#6B6B73"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: thumb.label
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: thumb.lit ? Styles.primary : Styles.onSurface
        }
    }
}
