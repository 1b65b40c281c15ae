import QtQuick
import Ovelin.Shell

// A reply's Markdown as the model walked it: paragraphs, headings, list
// items (indented, with their marker) and code, each a flow of selectable
// text pieces and link chips. A chip's click hands its target to the
// model, which opens only what may be opened.
Column {
    id: view

    // The walked blocks (maps: kind, level, indent, bullet, inlines).
    property var blocks: []
    property var model: null
    readonly property var headingSizes: [24, 21, 19, 17, 13, 13]

    objectName: "assistantMarkdown"
    spacing: 6

    Repeater {
        model: view.blocks
        delegate: Row {
            id: blockRow

            required property var modelData
            readonly property bool heading: modelData.kind === "heading"
            readonly property bool code: modelData.kind === "code"
            readonly property int indentWidth: modelData.kind === "listItem" ? 10 * modelData.indent : 0

            width: view.width
            Item { width: blockRow.indentWidth; height: 1 }
            Text {
                visible: blockRow.modelData.bullet !== ""
                text: blockRow.modelData.bullet
                font.pixelSize: 15
                color: "#333333"
            }
            Flow {
                id: pieces

                width: view.width - blockRow.indentWidth - (blockRow.modelData.bullet !== "" ? 24 : 0)
                spacing: 0
                Repeater {
                    model: blockRow.modelData.inlines
                    delegate: Loader {
                        required property var modelData

                        sourceComponent: modelData.kind === "link" ? chip : piece
                        property var pieceData: modelData
                    }
                }
                Component {
                    id: piece
                    TextEdit {
                        objectName: "assistantMarkdownText"
                        // The reply's words as a screen reader reads them,
                        // without their markup.
                        readonly property string accessibleName: getText(0, length)
                        Accessible.name: accessibleName
                        width: Math.min(implicitWidth, pieces.width)
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.RichText
                        text: parent.pieceData.text
                        color: "#333333"
                        font.pixelSize: blockRow.heading ? view.headingSizes[blockRow.modelData.level - 1] : 15
                        font.bold: blockRow.heading
                        font.family: blockRow.code ? "monospace" : Qt.application.font.family
                    }
                }
                Component {
                    id: chip
                    Rectangle {
                        id: linkChip
                        objectName: "assistantLinkChip"
                        width: chipRow.implicitWidth + 12
                        height: chipRow.implicitHeight + 4
                        radius: 6
                        color: "#EDEDED"
                        function follow() { if (view.model !== null) view.model.openLink(parent.pieceData.href) }
                        // A link named by its words, followed by its Press,
                        // by Enter or by Space.
                        Accessible.role: Accessible.Link
                        Accessible.name: parent.pieceData.text
                        Accessible.onPressAction: follow()
                        activeFocusOnTab: true
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                                linkChip.follow()
                                event.accepted = true
                            }
                        }
                        FocusRing { radius: 8 }
                        Row {
                            id: chipRow

                            anchors.centerIn: parent
                            spacing: 3
                            Text {
                                text: parent.parent.parent.pieceData.text
                                font.italic: true
                                font.pixelSize: 13
                                color: "#1132EE"
                            }
                            Text {
                                text: "\ue89e"
                                font.family: Styles.iconFont
                                font.pixelSize: 12
                                color: "#1132EE"
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: linkChip.follow()
                        }
                    }
                }
            }
        }
    }
}
