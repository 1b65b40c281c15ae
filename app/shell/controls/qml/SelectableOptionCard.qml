import QtQuick
import Ovelin.Shell

// A target choice of the system check: an icon, a title and a description
// under it. One choice of several: a radio button described by its
// description.
SelectableBox {
    id: card

    property string title
    property string description
    property string selectedIcon: "\ue837"
    property string unselectedIcon: "\ue836"

    accessibleName: title
    boxRole: Accessible.RadioButton
    Accessible.description: description
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 28
    boxRadius: 10
    inkColor: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.12)
    hoverTintColor: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.06)

    background: Rectangle {
        radius: 10
        color: card.selected ? Styles.primaryContainer
                              : Qt.rgba(Styles.surface.r, Styles.surface.g, Styles.surface.b, 0.45)
        border.width: card.focused ? 2 : 1
        border.color: card.focused ? Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.45)
                      : (card.selected ? Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.35)
                                       : Qt.rgba(0.82, 0.82, 0.84, 0.55))
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }
    }
    contentItem: Item {
        Text {
            id: glyph
            objectName: "optionIcon"
            x: 14
            y: 14
            font.family: Styles.iconFont
            font.pixelSize: 20
            text: card.selected ? card.selectedIcon : card.unselectedIcon
            color: card.selected ? Styles.primary : "#8E8E93"
        }
        Column {
            id: column
            x: glyph.x + 20 + 12
            y: 14
            width: parent.width - x - 14
            spacing: 4
            Text {
                width: parent.width
                text: card.title
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: card.selected ? Styles.onPrimaryContainer : Styles.onSurface
            }
            Text {
                objectName: "optionDescription"
                width: parent.width
                text: card.description
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 12
                color: card.selected ? Qt.rgba(Styles.onPrimaryContainer.r, Styles.onPrimaryContainer.g,
                                               Styles.onPrimaryContainer.b, 0.85) : "#8E8E93"
            }
        }
    }
}
