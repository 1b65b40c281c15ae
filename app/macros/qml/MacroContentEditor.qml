import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The macro content field: a borderless text area in an outlined box, its
// placeholders drawn green and underlined by the form's highlighter, the
// "/" palette opened at the slash (a popup in the window's overlay, 280
// wide, 12 px from the window's edges), and the action bar under it.
Rectangle {
    id: editor

    // MacroEditorModel.
    property var form: null
    property string hint
    readonly property alias textArea: area
    readonly property alias palette: palettePopup

    objectName: "macroContentEditor"
    implicitHeight: area.implicitHeight + bar.implicitHeight + 8
    radius: 6
    color: "transparent"
    border.width: 1
    border.color: area.activeFocus ? Styles.primary : hover.hovered ? "#98A2B3" : "#D0D5DD"

    HoverHandler { id: hover; cursorShape: Qt.IBeamCursor }

    // The form's text and highlighter, whenever the form is (re)given.
    function adopt() {
        if (form === null)
            return
        area.text = form.content
        form.attachHighlighter(area.textDocument)
    }
    onFormChanged: adopt()
    Component.onCompleted: adopt()

    TextArea {
        id: area

        objectName: "macroContent"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        padding: 12
        background: null
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        placeholderText: editor.hint
        readOnly: editor.form !== null && editor.form.isFormatting
        implicitHeight: Math.max(contentHeight + topPadding + bottomPadding, 8 * 20 + 24)
        onTextChanged: if (editor.form !== null) editor.form.textEdited(text, selectionStart, selectionEnd)
        Keys.onPressed: event => {
            if (editor.form === null)
                return
            if (event.matches(StandardKey.Copy) || event.matches(StandardKey.Cut)) {
                editor.form.copied(selectionStart, selectionEnd)
                return
            }
            if (!editor.form.slashOpen)
                return
            if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
                editor.form.paletteMove(event.key === Qt.Key_Down)
                event.accepted = true
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Tab) {
                editor.form.paletteChoose(-1, cursorPosition)
                event.accepted = true
            } else if (event.key === Qt.Key_Escape) {
                editor.form.closeSlashPalette()
                event.accepted = true
            }
        }
    }
    Connections {
        target: editor.form
        function onContentReplaced(text, caret) {
            if (area.text !== text)
                area.text = text
            area.cursorPosition = Math.min(caret, area.length)
            area.forceActiveFocus()
        }
    }
    MacroEditorActionBar {
        id: bar

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        form: editor.form
    }

    // The palette's anchor: under the slash, kept inside the window.
    function paletteAnchor() {
        if (editor.form === null || editor.form.slashIndex < 0 || editor.Window.window === null)
            return Qt.point(12, 12)
        const caret = area.positionToRectangle(editor.form.slashIndex)
        const origin = editor.mapToItem(null, 0, 0)
        const windowWidth = editor.Window.window.width
        let x = origin.x + 12 + caret.x
        if (x + 280 > windowWidth - 12)
            x = windowWidth - 280 - 12
        if (x < 12)
            x = 12
        const y = origin.y + 14 + caret.y + 14 * 1.2 + 8
        return Qt.point(x, y)
    }
    Popup {
        id: palettePopup

        objectName: "placeholderPalette"
        parent: Overlay.overlay
        readonly property point anchor: visible ? editor.paletteAnchor() : Qt.point(0, 0)
        x: anchor.x
        y: anchor.y
        width: 280
        padding: 4
        visible: editor.form !== null && editor.form.slashOpen && editor.form.paletteEntries.length > 0
        closePolicy: Popup.CloseOnPressOutside
        onClosed: if (editor.form !== null && editor.form.slashOpen) editor.form.closeSlashPalette()
        contentItem: Column {
            Text { text: "Insert placeholder"; color: Styles.secondaryText; font.pixelSize: 12; padding: 6 }
            Repeater {
                model: editor.form !== null ? editor.form.paletteEntries : []
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    objectName: "paletteEntry-" + modelData.command
                    width: 272
                    height: 44
                    radius: 4
                    color: index === editor.form.paletteHighlighted ? "#EEF4FF" : "transparent"
                    Column {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        Text { text: modelData.label; font.bold: true }
                        Text { text: modelData.description; color: Styles.secondaryText; font.pixelSize: 12 }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: editor.form.paletteChoose(index, area.cursorPosition)
                    }
                }
            }
        }
    }
}
