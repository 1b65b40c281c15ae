import QtQuick
import Ovelin.Shell

// The account settings' "Check for updates" row over an UpdateManualCheck:
// the button shows its progress and takes no press while a check runs.
Item {
    id: row

    property var check: null
    readonly property bool busy: check !== null && check.busy

    objectName: "updateCheckAccountRow"
    implicitHeight: Math.max(texts.implicitHeight, checkButton.implicitHeight) + 24

    Text {
        id: icon
        x: 0
        anchors.verticalCenter: parent.verticalCenter
        font.family: Styles.iconFont
        font.pixelSize: 24
        text: "\ue923"
        color: Styles.primary
    }
    Column {
        id: texts
        anchors.left: icon.right
        anchors.leftMargin: 12
        anchors.right: checkButton.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            text: "Updates"
            font.pixelSize: Styles.typography.body.pixelSize
            font.weight: Font.DemiBold
            color: Styles.onSurface
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: "See whether a newer version is available."
            font.pixelSize: 13
            color: Styles.secondaryText
        }
    }
    AppSecondaryButton {
        id: checkButton
        objectName: "checkForUpdates"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        label: "Check for updates"
        isLoading: row.busy
        action: () => row.check.run()
    }
}
