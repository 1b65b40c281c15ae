import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The home dashboard's hotkeys: one line per enabled binding, in list
// order, and the way to their settings.
Rectangle {
    id: card

    property var model: null
    property var router: null
    readonly property var lines: model !== null ? model.enabledRows : []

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
                text: "Hotkeys"
                font.pixelSize: Styles.typography.body.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            AppTextButton {
                objectName: "hotkeySettingsButton"
                label: "Settings"
                // Which settings, for a screen reader.
                semanticLabel: "Hotkeys: Settings"
                size: "small"
                action: () => {
                    if (card.router !== null)
                        card.router.goTo("/settings/dareduziv")
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Styles.divider
        }
        Repeater {
            model: card.lines
            delegate: ColumnLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 8
                Rectangle {
                    visible: index > 0
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Styles.divider
                }
                RowLayout {
                    objectName: "hotkeyLine"
                    Layout.fillWidth: true
                    Text {
                        objectName: "hotkeyLineName"
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: modelData.name
                        font.pixelSize: Styles.typography.body.pixelSize
                        color: Styles.onSurface
                    }
                    HotkeyComboChip {
                        objectName: "hotkeyLineChip"
                        combo: modelData.combo
                    }
                }
            }
        }
    }
}
