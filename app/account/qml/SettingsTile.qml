import QtQuick
import Ovelin.Shell

// A switch row of the settings pages: an optional leading icon, the title
// with an optional badge beside it, the text under it, and at the end a
// SettingsSwitch labelled with the title.
Item {
    id: tile

    property string icon: ""
    property string title
    property string text
    property bool value: false
    // function(bool), or null (the switch is disabled).
    property var handler: null
    // An item shown beside the title, or null.
    property Component badge: null
    readonly property alias settingsSwitch: toggle

    implicitHeight: Math.max(texts.implicitHeight, toggle.implicitHeight) + 16

    Text {
        id: leading
        visible: tile.icon !== ""
        width: visible ? 28 : 0
        y: 8
        font.family: Styles.iconFont
        font.pixelSize: 20
        text: tile.icon
        color: Styles.primary
    }
    Column {
        id: texts
        anchors.left: leading.right
        anchors.leftMargin: leading.visible ? 8 : 0
        anchors.right: toggle.left
        anchors.rightMargin: 16
        y: 8
        spacing: 4
        Row {
            spacing: 8
            Text {
                objectName: "tileTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: tile.title
                textFormat: Text.PlainText
                font.pixelSize: Styles.typography.body.pixelSize
                font.weight: Font.DemiBold
                color: Styles.onSurface
            }
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                active: tile.badge !== null
                sourceComponent: tile.badge
            }
        }
        Text {
            objectName: "tileText"
            width: parent.width
            text: tile.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Styles.secondaryText
        }
    }
    SettingsSwitch {
        id: toggle
        objectName: "tileSwitch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        label: tile.title
        value: tile.value
        handler: tile.handler
    }
}
