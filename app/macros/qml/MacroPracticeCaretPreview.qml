import QtQuick
import Ovelin.Shell

// The "/" practice of the macro placeholder tour: the text typed so far
// and a caret marker (keyed "macro_cursor"), an empty 1 by 20 box while
// the palette is open, else a 2 by 20 caret bar in the primary colour
// with a margin of 2 on its left; with the palette open, its entries under
// the text with their selection and hover callbacks.
Column {
    id: preview

    property string text: ""
    property bool paletteOpen: false
    // [{label}] and the callbacks taking an entry's index.
    property var paletteEntries: []
    property int selectedIndex: -1
    property var onEntrySelected: null
    property var onEntryHovered: null

    objectName: "macroPracticeCaretPreview"
    spacing: 8

    Row {
        Text {
            objectName: "macroPracticeText"
            visible: preview.text.length > 0
            text: preview.text
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.onSurface
            anchors.verticalCenter: parent.verticalCenter
        }
        Item {
            objectName: "macro_cursor"
            width: preview.paletteOpen ? 1 : 4
            height: 20
            Rectangle {
                objectName: "macroCaretBar"
                visible: !preview.paletteOpen
                x: 2
                width: 2
                height: 20
                color: Styles.primary
            }
        }
    }

    Column {
        objectName: "macroPracticePalette"
        visible: preview.paletteOpen
        Repeater {
            model: preview.paletteOpen ? preview.paletteEntries : []
            delegate: Rectangle {
                required property var modelData
                required property int index
                objectName: "macroPracticePaletteEntry"
                width: 220
                height: 32
                color: index === preview.selectedIndex ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 10
                    text: modelData.label
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: Styles.onSurface
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: if (typeof preview.onEntryHovered === "function") preview.onEntryHovered(index)
                    onClicked: if (typeof preview.onEntrySelected === "function") preview.onEntrySelected(index)
                }
            }
        }
    }
}
