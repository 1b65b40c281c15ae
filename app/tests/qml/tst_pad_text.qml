import QtQuick
import QtTest
import Ovelin.Shell

// The pad's text drawn through its highlighter on a real text field: a
// bold run and an italic one, and the selection kept visible once the
// field has lost the focus. The render is kept as an artefact.
Item {
    id: stage
    width: 420
    height: 120

    TextEdit {
        id: pad
        x: 10
        y: 10
        width: 400
        font.pixelSize: 18
        text: "Knee pain, left side"
        // The selection outlives the focus, as the pad's does.
        persistentSelection: true
        // Without the focus the highlighter draws the selection, not the
        // field.
        selectionColor: activeFocus ? "#3399ff" : "transparent"
        selectedTextColor: "white"
    }
    TextInput {
        id: elsewhere
        y: 80
        width: 100
    }
    PadTextHighlighter {
        id: highlighter
        document: pad.textDocument
        hasStyleCodes: true
        styleCodes: [0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 2, 2, 2, 2, 0, 0, 0, 0, 0]
        focused: pad.activeFocus
        selectionStart: pad.selectionStart
        selectionEnd: pad.selectionEnd
    }

    TestCase {
        name: "PadText"
        when: windowShown

        function test_theSelectionStaysVisibleOnceTheFieldLostTheFocus() {
            pad.forceActiveFocus()
            pad.select(5, 14)
            compare(highlighter.focused, true)
            elsewhere.forceActiveFocus()
            tryCompare(highlighter, "focused", false)
            compare(highlighter.selectionStart, 5)
            compare(highlighter.selectionEnd, 14)
            grabImage(stage).save(fixture.artifactsDir + "/pad_text_unfocused_selection.png")
        }
    }
}
