import QtQuick
import Ovelin.Shell

// The account settings' "System check" row: the icon tile, the title, one
// line and "Run check", which opens the check page.
Item {
    id: row

    property var router: null

    objectName: "systemCheckAccountRow"
    implicitHeight: Math.max(texts.implicitHeight, runButton.implicitHeight) + 24

    SettingsIconTile {
        id: icon
        anchors.verticalCenter: parent.verticalCenter
        icon: "\ue8e8"
    }
    Column {
        id: texts
        anchors.left: icon.right
        anchors.leftMargin: 12
        anchors.right: runButton.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            text: "System check"
            font.pixelSize: Styles.typography.body.pixelSize
            font.weight: Font.DemiBold
            color: Styles.onSurface
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: "Confirm this computer can connect and dictate into your note."
            font.pixelSize: 13
            color: Styles.secondaryText
        }
    }
    AppSecondaryButton {
        id: runButton
        objectName: "runSystemCheck"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        label: "Run check"
        action: () => row.router.goTo("/account/diagnostics")
    }
}
