import QtQuick
import Ovelin.Shell

// Where a macro came from, beside the editor's title: "Imported from
// Orbisk" after an import icon for a sibling product's macro, "Imported"
// for one brought in from elsewhere; read by its text.
Row {
    id: badge

    property string text
    property bool withIcon: false

    objectName: "macroBadge"
    visible: text !== ""
    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: badge.text

    Text {
        objectName: "macroBadgeIcon"
        anchors.verticalCenter: parent.verticalCenter
        visible: badge.withIcon
        text: "\ue890"
        font.family: Styles.iconFont
        font.pixelSize: 16
        color: Styles.secondaryText
        Accessible.ignored: true
    }
    Text {
        objectName: "macroBadgeText"
        anchors.verticalCenter: parent.verticalCenter
        text: badge.text
        color: Styles.secondaryText
        Accessible.ignored: true
    }
}
