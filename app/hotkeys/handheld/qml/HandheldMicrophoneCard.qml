import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The home dashboard's handheld-microphone card: the current microphone
// when it is a handheld one, and the way to its customisation.
Rectangle {
    id: card

    property var model: null
    property var router: null
    readonly property bool hasHandheld: model !== null && model.hasHandheld

    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: "#FFFFFF"
    border.color: Styles.divider

    ColumnLayout {
        id: content
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "cardTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: "Handheld Microphone"
                font.pixelSize: Styles.typography.body.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            AppTextButton {
                objectName: "handheldSettingsButton"
                label: "Settings"
                // Which settings, for a screen reader.
                semanticLabel: "Handheld Microphone: Settings"
                size: "small"
                action: () => { if (card.router !== null) card.router.goTo("/handheld-microphone") }
            }
        }
        RowLayout {
            objectName: "deviceRow"
            visible: card.hasHandheld
            spacing: 8
            // A microphone drawn plainly.
            Item {
                implicitWidth: 12
                implicitHeight: 18
                Rectangle { x: 2; y: 0; width: 8; height: 12; radius: 4; color: Styles.primary }
                Rectangle { x: 5; y: 12; width: 2; height: 5; color: Styles.primary }
                Rectangle { x: 1; y: 16; width: 10; height: 2; color: Styles.primary }
            }
            Text {
                objectName: "deviceName"
                Layout.fillWidth: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: card.model !== null ? card.model.deviceName : ""
                color: Styles.onSurface
            }
            Rectangle {
                implicitWidth: chip.implicitWidth + 16
                implicitHeight: chip.implicitHeight + 6
                radius: height / 2
                color: card.model !== null && card.model.status === "Detected" ? "#E3F5E8" : "#FDECEC"
                Text {
                    id: chip
                    objectName: "statusChip"
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: card.model !== null ? card.model.status : ""
                    font.pixelSize: 11
                    color: Styles.onSurface
                }
            }
        }
        Text {
            objectName: "noHandheld"
            visible: !card.hasHandheld
            textFormat: Text.PlainText
            font.italic: true
            text: "No handheld microphone detected"
            color: Styles.onSurface
        }
    }
}
