import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The macro content field: a borderless text area in an outlined box, its
// placeholders drawn green and underlined by the form's highlighter, a
// click area over each placeholder's line boxes (a click, a screen
// reader's press or Enter with the caret inside it opens its dialog), the
// palette opened at a typed "/" or at the start of a
// selection (a popup in the window's overlay, 280 wide, 12 px from the
// window's edges), the moving shimmer over the text while Format Macro
// runs, and the action bar under it.
Rectangle {
    id: editor

    // MacroEditorModel.
    property var form: null
    property string hint
    readonly property alias textArea: area
    readonly property alias palette: palettePopup
    readonly property alias shimmer: shimmerItem
    readonly property bool processing: form !== null && form.isFormatting

    objectName: "macroContentEditor"
    implicitHeight: area.implicitHeight + bar.implicitHeight + 8
    radius: 6
    color: "transparent"
    border.width: 1
    border.color: area.activeFocus ? Styles.primary : hover.hovered ? "#98A2B3" : "#D0D5DD"

    HoverHandler { id: hover; cursorShape: Qt.IBeamCursor }
    // A tap anywhere in the box (its margins, the bar's free space) gives
    // the text field the focus; the field and the bar's buttons take their
    // own taps first.
    TapHandler {
        objectName: "macroContentTap"
        // Held from the press on, so that nothing under the box takes the
        // focus away again on the release.
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: area.forceActiveFocus(Qt.MouseFocusReason)
    }
    TourAnchor { anchorId: "macro_content"; target: editor }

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
        // Named by its label; it takes text through its editable text.
        readonly property string accessibleName: "Macro Content"
        Accessible.description: "Type or paste in your Macro text. Use / to add placeholders."
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        padding: 12
        background: null
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        placeholderText: editor.hint
        readOnly: editor.processing
        enabled: !editor.processing
        // While Format Macro runs the shimmer draws the text instead.
        color: editor.processing ? "transparent" : Styles.onSurface
        implicitHeight: Math.max(contentHeight + topPadding + bottomPadding, 8 * 20 + 24)
        // Every change of the text or the selection: the tracking, and the
        // selection palette, follow both. A selection change is reported
        // once the field is done with the edit that moved it: during an
        // edit the field can tell the new caret with the old text.
        function report() {
            if (editor.form !== null)
                editor.form.textEdited(text, selectionStart, selectionEnd)
        }
        // A "/" key pressed while no palette is open goes into the text as
        // usual; the change it makes may open the palette at it (checked
        // with that change, not later: keys typed quickly after it would
        // have moved the caret on).
        property bool slashKeyDown: false
        onTextChanged: {
            report()
            if (slashKeyDown) {
                slashKeyDown = false
                if (editor.form !== null)
                    editor.form.slashTyped(selectionStart, selectionEnd)
            }
        }
        onSelectionStartChanged: Qt.callLater(report)
        onSelectionEndChanged: Qt.callLater(report)
        Keys.onPressed: event => {
            slashKeyDown = false
            if (editor.form === null)
                return
            if (!editor.form.paletteOpen) {
                if (event.text === "/") {
                    slashKeyDown = true
                    return
                }
                // Enter inside a placeholder opens its dialog, the
                // keyboard's click on it.
                if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && event.modifiers === Qt.NoModifier
                        && editor.form.editPlaceholderAtCaret(selectionStart, selectionEnd)) {
                    event.accepted = true
                    return
                }
                // Tab and Shift+Tab go on to the form's other controls.
                if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                    const forward = event.key === Qt.Key_Tab
                    const next = area.nextItemInFocusChain(forward)
                    if (next !== null && next !== area)
                        next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                    event.accepted = true
                }
                return
            }
            if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
                editor.form.paletteMove(event.key === Qt.Key_Down)
                event.accepted = true
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Tab) {
                editor.form.paletteChoose(-1, cursorPosition)
                event.accepted = true
            } else if (event.key === Qt.Key_Escape) {
                editor.form.closePalette()
                event.accepted = true
            }
        }

        // The placeholders' line boxes, from the field's own layout: one
        // box per line a placeholder's display text runs over.
        function hitAreas() {
            const out = []
            if (editor.form === null || editor.processing || length === 0)
                return out
            for (const p of editor.form.placeholders) {
                if (p.start < 0 || p.end > length || p.start >= p.end)
                    continue
                let line = null
                const first = out.length
                for (let i = p.start; i <= p.end; ++i) {
                    const r = positionToRectangle(i)
                    if (line !== null && Math.abs(r.y - line.y) < 0.5) {
                        line.right = Math.max(line.right, r.x)
                        continue
                    }
                    if (i === p.end)
                        break
                    if (line !== null)
                        out.push({name: p.name, display: p.display, first: out.length === first,
                                  x: line.left, y: line.y, width: line.right - line.left, height: line.height})
                    line = {left: r.x, right: r.x, y: r.y, height: r.height}
                }
                if (line !== null)
                    out.push({name: p.name, display: p.display, first: out.length === first,
                              x: line.left, y: line.y, width: line.right - line.left, height: line.height})
            }
            return out
        }
        // Laid out again with the text, the list and the width.
        readonly property var hitAreaList: {
            void text
            void width
            void (editor.form !== null ? editor.form.placeholders : null)
            return hitAreas()
        }
        Repeater {
            model: area.hitAreaList
            delegate: MouseArea {
                required property var modelData
                objectName: "placeholderHit-" + modelData.name
                x: modelData.x
                y: modelData.y
                width: Math.max(1, modelData.width)
                height: modelData.height
                cursorShape: Qt.PointingHandCursor
                onClicked: editor.form.editPlaceholder(modelData.name)
                // A screen reader presses a placeholder as a click does:
                // one button per placeholder, on its first line.
                Accessible.role: Accessible.Button
                Accessible.name: "Edit placeholder: " + modelData.display
                Accessible.ignored: !modelData.first
                Accessible.onPressAction: editor.form.editPlaceholder(modelData.name)
            }
        }
        MacroProcessingShimmer {
            id: shimmerItem

            objectName: "macroShimmer"
            anchors.fill: parent
            visible: editor.processing && area.text !== ""
            text: area.text
            font: area.font
            padding: area.padding
            NumberAnimation on phase {
                from: 0
                to: 1
                duration: 3500
                loops: Animation.Infinite
                running: shimmerItem.visible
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
        function onFocusField() {
            if (!area.activeFocus)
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
        if (editor.form === null || editor.form.paletteAnchorIndex < 0 || editor.Window.window === null)
            return Qt.point(12, 12)
        // The caret in the text's own layout (the field's rectangle counts
        // its padding).
        const caret = area.positionToRectangle(editor.form.paletteAnchorIndex)
        const caretX = caret.x - area.leftPadding
        const caretY = caret.y - area.topPadding
        const origin = editor.mapToItem(null, 0, 0)
        const windowWidth = editor.Window.window.width
        const fontSize = area.font.pixelSize > 0 ? area.font.pixelSize : 14
        let x = origin.x + 12 + caretX
        if (x + 280 > windowWidth - 12)
            x = windowWidth - 280 - 12
        if (x < 12)
            x = 12
        const y = origin.y + 14 + caretY + fontSize * 1.2 + 8
        return Qt.point(x, y)
    }
    // Open while either palette is: a query that matches nothing shows no
    // card, and the next press anywhere closes the palette as a dismissal.
    Popup {
        id: palettePopup

        objectName: "placeholderPalette"
        parent: Overlay.overlay
        readonly property point anchor: visible ? editor.paletteAnchor() : Qt.point(0, 0)
        x: anchor.x
        y: anchor.y
        width: 280
        padding: 0
        visible: editor.form !== null && editor.form.paletteOpen
        closePolicy: Popup.CloseOnPressOutside
        onClosed: if (editor.form !== null && editor.form.paletteOpen) editor.form.closePalette()
        background: null
        DialogName {
            popup: palettePopup
            name: "Insert placeholder"
        }
        contentItem: PlaceholderPalette {
            entries: editor.form !== null ? editor.form.paletteEntries : []
            highlighted: editor.form !== null ? editor.form.paletteHighlighted : 0
            onHovered: index => editor.form.paletteHover(index)
            onChosen: index => editor.form.paletteChoose(index, area.cursorPosition)
        }
    }
}
