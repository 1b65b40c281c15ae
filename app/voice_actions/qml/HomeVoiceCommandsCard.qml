import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The home page's voice-command card: its title and "View All" (the full
// list at "/voice-commands"), then the categories between dividers, each
// its icon and title over a row of command chips.
Rectangle {
    id: card

    property var router: null
    property string title: "Voice Commands"

    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: "#FFFFFF"
    border.color: Styles.divider

    VoiceCommandsModel { id: commands }

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "cardTitle"
                text: card.title
                font.pixelSize: Styles.typography.body.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            Item { Layout.fillWidth: true }
            AppTextButton {
                objectName: "voiceCommandsViewAll"
                size: "small"
                label: "View All"
                semanticLabel: "Voice Commands: View All"
                trailingIcon: "\ue5cc"
                action: () => { if (card.router !== null) card.router.goTo("/voice-commands") }
            }
        }
        Repeater {
            model: commands.sections
            ColumnLayout {
                required property var modelData
                objectName: "homeCommands_" + modelData.id
                Layout.fillWidth: true
                spacing: 8
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Styles.divider }
                RowLayout {
                    spacing: 6
                    Text {
                        text: modelData.icon
                        font.family: Styles.iconFont
                        font.pixelSize: 16
                        color: Styles.secondaryText
                    }
                    Text {
                        text: modelData.title
                        font.pixelSize: Styles.typography.caption.pixelSize
                        font.weight: Font.DemiBold
                        color: Styles.secondaryText
                    }
                }
                CommandChipRow {
                    Layout.fillWidth: true
                    category: modelData.title
                    commands: modelData.commands.map(c => ({ label: c.phrase, description: c.description }))
                }
            }
        }
    }
}
