import QtQuick
import QtTest
import Ovelin.App
import Ovelin.Shell

// The macro practice's two views, rendered offscreen: the caret preview
// (the text dictated so far with the caret right after its last
// character, wrapping to the next line when the last one is full; only
// the caret without text) and the macro preview (one paragraph 18 in from
// the sides and 16 from the top and bottom, lines 2.2 times the body size
// high, each field's chip centred in its line).
Item {
    id: stage
    width: 600
    height: 400

    TestCase {
        name: "MacroPreviews"
        when: windowShown

        Component {
            id: caretComponent
            MacroPracticeCaretPreview { width: 428 }
        }
        Component {
            id: previewComponent
            MacroPreviewText { width: 460 }
        }
        // The same text laid out as a field lays it out: where its caret
        // stands at the end.
        Component {
            id: measureComponent
            TextEdit {
                visible: false
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.pixelSize: Styles.typography.body.pixelSize
            }
        }

        function init() {
            failOnWarning(/Binding loop detected/)
        }

        function itemNamed(root, name) {
            if (root.objectName === name) return root
            for (let i = 0; i < root.children.length; ++i) {
                const found = itemNamed(root.children[i], name)
                if (found) return found
            }
            return null
        }
        function itemsNamed(root, name, out) {
            if (root.objectName === name) out.push(root)
            for (let i = 0; i < root.children.length; ++i)
                itemsNamed(root.children[i], name, out)
            return out
        }

        function test_the_caret_follows_the_texts_last_character_data() {
            return [
                {tag: "one line", text: "Patient reports a mild cough."},
                {tag: "wrapped", text: "Patient reports a mild cough for three days, worse at night, with no fever "
                                       + "and no shortness of breath on exertion."},
            ]
        }
        function test_the_caret_follows_the_texts_last_character(data) {
            const preview = createTemporaryObject(caretComponent, stage, {text: data.text})
            waitForRendering(preview)
            const caret = itemNamed(preview, "macroCursor")
            compare([caret.width, caret.height], [2, 20])
            verify(Qt.colorEqual(caret.color, Styles.primary))
            const measure = createTemporaryObject(measureComponent, stage, {width: 428, text: data.text})
            const end = measure.positionToRectangle(measure.length)
            fuzzyCompare(caret.x, end.x + 2, 1, "2 after the last character")
            const middle = caret.y + caret.height / 2
            verify(middle >= end.y && middle <= end.y + end.height, "on the last line: " + middle + " in " + end.y
                   + "+" + end.height)
            verify(preview.implicitHeight >= caret.y + caret.height)
        }

        function test_a_caret_that_does_not_fit_starts_the_next_line() {
            const preview = createTemporaryObject(caretComponent, stage, {text: "Knee stable."})
            const words = itemNamed(preview, "macroPracticeEarlierText")
            preview.width = Math.ceil(words.implicitWidth) + 1
            waitForRendering(preview)
            compare(words.lineCount, 1)
            const caret = itemNamed(preview, "macroCursor")
            compare(caret.x, 2)
            verify(caret.y >= words.height, "the caret runs past the right edge")
        }

        function test_without_text_only_the_caret_shows() {
            const preview = createTemporaryObject(caretComponent, stage, {text: ""})
            waitForRendering(preview)
            verify(!itemNamed(preview, "macroPracticeEarlierText").visible)
            const caret = itemNamed(preview, "macroCursor")
            compare([caret.x, caret.y], [2, 0])
            compare(preview.implicitHeight, 20)
        }

        function test_the_macro_preview_paragraph() {
            const segments = [{text: "Vital signs: BP "}, {key: "blood_pressure", value: "120/80", active: true},
                              {text: ", HR "}, {key: "heart_rate", value: "", active: false},
                              {text: ", Temp "}, {key: "temperature", value: "", active: false},
                              {text: ", O2 Sat "}, {key: "oxygen_saturation", value: "", active: false}, {text: "%."}]
            const preview = createTemporaryObject(previewComponent, stage, {segments: segments, editable: false})
            waitForRendering(preview)
            const line = itemNamed(preview, "practiceFormLine")
            compare([line.x, line.y, line.width], [18, 16, 460 - 36])
            compare(preview.implicitHeight, line.height + 32)
            const lineHeight = 2.2 * Styles.typography.body.pixelSize
            verify(line.height >= 2 * lineHeight, "the fields' labels wrap the paragraph onto a second line")
            const chips = itemsNamed(line, "practiceFieldChip", [])
            compare(chips.length, 4)
            for (const chip of chips) {
                const box = chip.parent
                compare(box.height, Math.max(lineHeight, chip.height))
                fuzzyCompare(chip.y + chip.height / 2, box.height / 2, 0.5, "the chip is centred in its line")
            }
            for (let i = 0; i < line.children.length; ++i) {
                const piece = line.children[i]
                if (piece.item && piece.item.text !== undefined && piece.item.font !== undefined)
                    compare(piece.item.height, lineHeight)
            }
            grabImage(preview).save(fixture.artifactsDir + "/macro_preview_text.png")
        }
    }
}
