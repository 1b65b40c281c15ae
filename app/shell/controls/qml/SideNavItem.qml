import QtQuick
import Ovelin.Shell

// One entry of a vertical list of sub-pages: 42 px high, a 2 px ring while
// it has keyboard focus, the selected entry tinted with a bar at its left.
SelectableBox {
    id: item

    property string icon
    property string label
    readonly property bool highlighted: selected || hovered_

    accessibleName: label
    implicitHeight: 46
    implicitWidth: 220
    // A press's ink; the hover shows as the highlight, with no tint of its
    // own.
    inkColor: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.12)

    background: Rectangle {
        color: "transparent"
        border.width: 2
        border.color: item.focused ? Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.4)
                                   : "transparent"
        Behavior on border.color { ColorAnimation { duration: 200 } }
        Rectangle {
            objectName: "navHighlight"
            x: 2
            y: 2
            width: parent.width - 4
            height: 42
            color: item.highlighted ? Styles.primaryContainer : "transparent"
            clip: true
            Rectangle { visible: item.selected; width: 2; height: parent.height; color: Styles.primary }
        }
    }
    contentItem: Item {
        Row {
            x: 14
            width: parent.width - 28
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Text {
                anchors.verticalCenter: parent.verticalCenter
                font.family: Styles.iconFont
                font.pixelSize: 18
                text: item.icon
                color: Styles.primary
            }
            Text {
                width: parent.width - 28
                anchors.verticalCenter: parent.verticalCenter
                text: item.label
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: Styles.typography.labelSmallBold.pixelSize
                font.weight: Font.Bold
                color: item.selected ? Styles.primary : Styles.onSurface
            }
        }
    }
}
