import QtQuick
import Ovelin.Shell

// A macro's preview inside a tour card: one flowing paragraph, 18 at the
// sides and 16 above and below; text in the card's body style (line height
// 2.2) and each field a chip in the line, the chips pulsing together
// (1100 ms each way). The active field's chip edits the card's text
// controller; with a field action, a click on a chip calls it with the
// chip's field index (among the fields, from 0).
Item {
    id: preview

    // [{text: "..."}, or {field: true, label, value, active}]
    property var segments: []
    // The card's editing text controller: an object with a `text`.
    property var textController: null
    property var fieldAction: null
    property real pulse: 0

    // The segments as the flow lays them out: text in words (each with its
    // following space) so that the paragraph wraps, fields with their index.
    readonly property var pieces: {
        const out = []
        let field = 0
        for (const segment of segments) {
            if (segment.field) {
                out.push({field: true, index: field++, label: segment.label || "", value: segment.value || "",
                          active: !!segment.active})
                continue
            }
            for (const word of String(segment.text || "").split(/(?<=\s)/)) {
                if (word.length > 0) out.push({field: false, text: word})
            }
        }
        return out
    }

    objectName: "macroPreviewText"
    implicitWidth: 360
    implicitHeight: flow.implicitHeight + 32

    Flow {
        id: flow
        x: 18
        y: 16
        width: preview.width - 36

        Repeater {
            model: preview.pieces
            delegate: Loader {
                required property var modelData
                sourceComponent: modelData.field ? chipComponent : wordComponent
                onLoaded: item.piece = modelData
            }
        }
    }

    Component {
        id: wordComponent
        Text {
            property var piece
            text: piece ? piece.text : ""
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.onSurface
            lineHeight: 2.2
            verticalAlignment: Text.AlignVCenter
        }
    }

    Component {
        id: chipComponent
        Item {
            id: chipSlot
            property var piece
            objectName: "macroPreviewChip"
            width: chip.width + 4
            height: Styles.typography.body.pixelSize * 2.2

            Rectangle {
                id: chip
                anchors.verticalCenter: parent.verticalCenter
                width: chipText.visible ? chipText.implicitWidth + 16 : editor.implicitWidth + 16
                height: Styles.typography.body.pixelSize + 10
                radius: height / 2
                color: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.12 + 0.12 * preview.pulse)
                border.width: chipSlot.piece && chipSlot.piece.active ? 2 : 1
                border.color: Styles.primary

                Text {
                    id: chipText
                    visible: !(chipSlot.piece && chipSlot.piece.active && preview.textController)
                    anchors.centerIn: parent
                    text: chipSlot.piece ? (chipSlot.piece.value || chipSlot.piece.label) : ""
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: Styles.primary
                }
                TextInput {
                    id: editor
                    objectName: "macroPreviewChipEditor"
                    visible: !chipText.visible
                    anchors.centerIn: parent
                    text: preview.textController ? preview.textController.text : ""
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: Styles.primary
                    onTextEdited: if (preview.textController) preview.textController.text = text
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: typeof preview.fieldAction === "function"
                    onClicked: preview.fieldAction(chipSlot.piece.index)
                }
            }
        }
    }

    SequentialAnimation {
        running: preview.visible
        loops: Animation.Infinite
        NumberAnimation { target: preview; property: "pulse"; from: 0; to: 1; duration: 1100 }
        NumberAnimation { target: preview; property: "pulse"; from: 1; to: 0; duration: 1100 }
    }
}
