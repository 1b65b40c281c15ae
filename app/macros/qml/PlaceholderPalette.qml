import QtQuick
import Ovelin.Shell

// The "Insert placeholder" card: the heading, a separator, a row per
// visible entry (the type's icon in a 32-unit box, the label above the
// description, the command at the right in a monospace font; the
// highlighted row tinted), a separator and the key hints. The pointer
// entering a row highlights it, a click chooses it. With no visible entry
// nothing is drawn.
Rectangle {
    id: card

    // [{command, label, description, type}] (type: 0 dropdown, 1 number,
    // 2 text)
    property var entries: []
    property int highlighted: 0

    signal hovered(int index)
    signal chosen(int index)

    readonly property real chromeHeight: heading.height + footer.height + 2 + 8

    function iconOf(type) {
        return type === 0 ? "\ue5c6" : type === 1 ? "\ue400" : "\ue262"
    }

    objectName: "placeholderPaletteCard"
    visible: entries.length > 0
    implicitWidth: 280
    implicitHeight: Math.min(300, chromeHeight + rowColumn.height)
    radius: 8
    color: "#FFFFFF"
    border.color: Styles.divider

    Column {
        x: 4
        y: 4
        width: parent.width - 8
        Text {
            id: heading
            text: "Insert placeholder"
            color: Styles.secondaryText
            font.pixelSize: 12
            padding: 6
        }
        Rectangle { width: parent.width; height: 1; color: Styles.divider }
        Flickable {
            id: rows
            width: parent.width
            height: Math.max(0, card.height - card.chromeHeight)
            contentHeight: rowColumn.height
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: rowColumn
                width: rows.width
                Repeater {
                    model: card.entries
                    delegate: Rectangle {
                        id: row
                        required property var modelData
                        required property int index
                        readonly property bool lit: index === card.highlighted
                        objectName: "paletteEntry-" + modelData.command
                        // Read by its title, what it adds and its command,
                        // selected while highlighted; its Press chooses it.
                        Accessible.role: Accessible.MenuItem
                        Accessible.name: modelData.label
                        Accessible.description: modelData.description + " (" + modelData.command + ")"
                        Accessible.selectable: true
                        Accessible.selected: lit
                        Accessible.onPressAction: card.chosen(row.index)
                        width: rowColumn.width
                        height: 48
                        radius: 4
                        color: lit ? "#EEF4FF" : "transparent"
                        Rectangle {
                            objectName: "paletteIcon"
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            width: 32
                            height: 32
                            radius: 6
                            color: row.lit ? "#DCE6FF" : "#F1F3F4"
                            Text {
                                anchors.centerIn: parent
                                text: card.iconOf(row.modelData.type)
                                font.family: Styles.iconFont
                                font.pixelSize: 18
                                color: row.lit ? Styles.primary : Styles.secondaryText
                            }
                        }
                        Column {
                            x: 48
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 48 - command.width - 16
                            Text {
                                width: parent.width
                                text: row.modelData.label
                                font.weight: Font.Medium
                                color: Styles.onSurface
                                elide: Text.ElideRight
                            }
                            Text {
                                width: parent.width
                                text: row.modelData.description
                                color: Styles.secondaryText
                                font.pixelSize: 12
                                elide: Text.ElideRight
                            }
                        }
                        Text {
                            id: command
                            objectName: "paletteCommand"
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.command
                            font.family: "monospace"
                            font.pixelSize: 12
                            color: Styles.secondaryText
                        }
                        MouseArea {
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onEntered: card.hovered(row.index)
                            onClicked: card.chosen(row.index)
                        }
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Styles.divider }
        Row {
            id: footer
            objectName: "paletteKeyHints"
            padding: 6
            spacing: 10
            Repeater {
                model: [{key: "\u2191\u2193", word: "navigate"}, {key: "\u21B5", word: "select"},
                        {key: "esc", word: "dismiss"}]
                delegate: Row {
                    required property var modelData
                    spacing: 4
                    Rectangle {
                        width: keyText.implicitWidth + 8
                        height: keyText.implicitHeight + 2
                        radius: 3
                        color: "#F1F3F4"
                        border.color: Styles.divider
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            id: keyText
                            anchors.centerIn: parent
                            text: modelData.key
                            font.pixelSize: 10
                            color: Styles.secondaryText
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.word
                        font.pixelSize: 11
                        color: Styles.secondaryText
                    }
                }
            }
        }
    }
}
