import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// One button of the shown microphone: its number badge, its action's
// picker (or the fixed label of a click button) and the action's
// description. The row of the button last pressed is highlighted.
Rectangle {
    id: row

    // {storageIndex, number, action, pickerValue, description, hasHelpLink,
    // locked, assigned, highlighted, offers}
    property var entry: ({})
    property var changeHandler: null
    property var openHelp: null

    implicitHeight: content.implicitHeight + 16
    radius: 8
    color: entry.highlighted ? "#E8F0FE" : "transparent"
    border.color: entry.highlighted ? Styles.primary : "transparent"
    Behavior on color { ColorAnimation { duration: 200 } }

    ColumnLayout {
        id: content
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 4

        RowLayout {
            spacing: 12
            Rectangle {
                objectName: "rowBadge"
                implicitWidth: 28
                implicitHeight: 28
                radius: 14
                color: row.entry.assigned ? Styles.primary : "#E5E5EA"
                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: String(row.entry.number)
                    color: row.entry.assigned ? "#FFFFFF" : Styles.onSurface
                    font.weight: Font.Bold
                }
            }
            AppDropdown {
                objectName: "rowPicker"
                visible: !row.entry.locked
                Layout.preferredWidth: 320
                label: "Button " + row.entry.number + " action"
                searchable: true
                searchHint: "Search actions…"
                items: (row.entry.offers || []).map(o => ({ value: o, label: o }))
                value: row.entry.pickerValue
                changeHandler: v => { if (row.changeHandler !== null) row.changeHandler(row.entry.storageIndex, v) }
            }
            // A padlock drawn plainly: the row cannot be reassigned.
            Item {
                visible: row.entry.locked === true
                implicitWidth: 12
                implicitHeight: 14
                Rectangle {
                    x: 2; y: 0; width: 8; height: 8; radius: 4
                    color: "transparent"
                    border.color: Styles.secondaryText
                    border.width: 2
                }
                Rectangle { x: 0; y: 6; width: 12; height: 8; radius: 2; color: Styles.secondaryText }
            }
            Text {
                objectName: "rowLockedLabel"
                visible: row.entry.locked === true
                textFormat: Text.PlainText
                text: row.entry.action
                color: Styles.onSurface
            }
        }
        Text {
            objectName: "rowDescription"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            font.italic: true
            text: row.entry.description || ""
            color: Styles.secondaryText
        }
        AppTextButton {
            objectName: "rowHelpLink"
            visible: row.entry.hasHelpLink === true
            label: "See documentation"
            size: "small"
            action: () => { if (row.openHelp !== null) row.openHelp() }
        }
    }
}
