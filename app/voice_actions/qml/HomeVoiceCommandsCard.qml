import QtQuick
import Ovelin.Shell

// The home page's voice-command card: one chip row per category.
HomeCardPlaceholder {
    id: card

    VoiceCommandsModel { id: commands }

    Repeater {
        model: commands.sections
        Column {
            required property var modelData
            width: card.width - 32
            spacing: 4
            Text {
                text: modelData.title
                font.pixelSize: Styles.typography.caption.pixelSize
                font.weight: Font.DemiBold
                color: Styles.secondaryText
            }
            CommandChipRow {
                width: parent.width
                commands: modelData.commands.map(c => ({ label: c.phrase, description: c.description }))
            }
        }
    }
}
