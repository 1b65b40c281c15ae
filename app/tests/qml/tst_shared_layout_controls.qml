import QtQuick
import QtTest
import Ovelin.App
import Ovelin.Shell

// Small layout controls shared by the screens and the practice views: the
// pinned header over a scrolling view, the height reporter, the small logo,
// the note card, the practice text area's footer and the macro practice's
// caret preview with its palette.
Item {
    id: stage

    width: 800
    height: 700

    Component {
        id: pinnedComponent
        Flickable {
            property alias header: pinned
            property real headerHeight: 100
            width: 400
            height: 600
            contentHeight: 3000
            PinnedOverflowHeader {
                id: pinned
                view: parent.parent
                Rectangle { width: 400; height: pinned.view.headerHeight; color: "#DCE4FF" }
            }
        }
    }
    Component {
        id: reporterComponent
        Item {
            property alias reporter: reporter
            property real boxHeight: 40
            property var first: []
            property var second: []
            width: 200
            height: 200
            HeightReporter {
                id: reporter
                width: 200
                heightHandler: given => first.push(given)
                Rectangle { width: 200; height: parent.parent.parent.boxHeight }
            }
        }
    }
    Component {
        id: logoComponent
        SmallLogo { x: 10; y: 10 }
    }
    Component {
        id: noteComponent
        TitledNoteCard { x: 10; y: 10 }
    }
    Component {
        id: areaComponent
        ExampleTextArea { width: 460; height: 340 }
    }
    Component {
        id: trailingComponent
        Text { objectName: "trailingView"; text: "Saved" }
    }
    Component {
        id: caretComponent
        MacroPracticeCaretPreview { x: 16; width: 428 }
    }

    TestCase {
        name: "SharedLayoutControls"
        when: windowShown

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
        function colourNear(pixel, colour) {
            return Math.abs(pixel.r - colour.r) < 0.05 && Math.abs(pixel.g - colour.g) < 0.05
                && Math.abs(pixel.b - colour.b) < 0.05
        }

        function test_a_pinned_header_stays_and_a_tall_one_scrolls_by_its_overflow() {
            const view = createTemporaryObject(pinnedComponent, stage)
            const holder = view.header.children[0]
            // Shorter than the view: whole at the top at any offset.
            for (const offset of [0, 50, 400]) {
                view.contentY = offset
                compare(holder.mapToItem(view, 0, 0).y, 0, "at " + offset)
            }
            // 200 taller than the view: goes up with the content until its
            // overflow is gone, then stays.
            view.headerHeight = 800
            view.contentY = 150
            compare(holder.mapToItem(view, 0, 0).y, -150)
            view.contentY = 200
            compare(holder.mapToItem(view, 0, 0).y, -200)
            view.contentY = 500
            compare(holder.mapToItem(view, 0, 0).y, -200)
            // Below a pinned strip above it, it stays under the strip.
            view.headerHeight = 100
            view.header.overlap = 40
            compare(holder.mapToItem(view, 0, 0).y, 40)
        }

        function test_a_height_reporter_tells_each_layout_to_its_current_handler() {
            const host = createTemporaryObject(reporterComponent, stage)
            compare(host.reporter.height, 40)
            compare(host.first[host.first.length - 1], 40, "the first layout is told")
            host.boxHeight = 90
            compare(host.first[host.first.length - 1], 90)
            // A new handler hears the current height at once; the old one
            // hears nothing more.
            const heardBefore = host.first.length
            host.reporter.heightHandler = given => host.second.push(given)
            compare(host.second, [90])
            host.boxHeight = 30
            compare(host.second, [90, 30])
            compare(host.first.length, heardBefore)
        }

        function test_the_small_logo_is_56_square_in_the_primary_colour() {
            const logo = createTemporaryObject(logoComponent, stage)
            compare(logo.width, 56)
            compare(logo.height, 56)
            tryCompare(logo, "status", Image.Ready, 5000)
            waitForRendering(logo)
            const image = grabImage(logo)
            // The mark's ring at its top, in the primary colour.
            verify(colourNear(image.pixel(28, 7), Styles.primary), "the ring is " + image.pixel(28, 7))
        }

        function test_a_note_card_keeps_its_title_above_its_text_within_240() {
            const note = createTemporaryObject(noteComponent, stage, {
                title: "Tip",
                body: "Say the macro's name to insert it wherever the cursor is, in any program you dictate into."
            })
            const title = itemNamed(note, "titledNoteTitle")
            const body = itemNamed(note, "titledNoteBody")
            waitForRendering(note)
            compare(note.width, 240)
            verify(title.mapToItem(note, 0, 0).y + title.height <= body.mapToItem(note, 0, 0).y)
            compare(title.mapToItem(note, 0, 0).x, body.mapToItem(note, 0, 0).x)
            compare(title.horizontalAlignment, Text.AlignLeft)
            compare(body.horizontalAlignment, Text.AlignLeft)
            verify(body.lineCount > 1, "the long text wraps inside the card")
            verify(body.mapToItem(note, 0, 0).y + body.height <= note.height)
            // A short note is as wide as its text needs.
            note.body = "Short"
            verify(note.width < 240)
        }

        function test_the_practice_footer_counts_words_unless_a_trailing_view_stands_there() {
            const area = createTemporaryObject(areaComponent, stage)
            area.breathing.stop()
            const count = itemNamed(area, "exampleWordCount")
            compare(count.text, "0 words")
            area.text = "Hello"
            compare(count.text, "1 word")
            area.text = "Hello there"
            compare(count.text, "2 words")
            verify(count.visible)

            area.trailing = trailingComponent
            const trailing = itemNamed(area, "trailingView")
            verify(trailing !== null && trailing.visible, "the trailing view is shown")
            verify(!count.visible, "the word count gives way")
            const footer = itemNamed(area, "exampleFooter")
            const box = trailing.mapToItem(footer, 0, 0)
            compare(box.x + trailing.width, footer.width - 16)

            area.trailing = null
            verify(count.visible)
        }

        function test_the_caret_preview_gives_way_to_the_practice_palette() {
            const preview = createTemporaryObject(caretComponent, stage, { text: "Patient reports a mild cough." })
            const caret = itemNamed(preview, "macroCursor")
            const palette = itemNamed(preview, "macroPracticePalette")
            compare(caret.width, 2)
            compare(caret.height, 20)
            verify(!palette.visible)

            const chosen = []
            const hovered = []
            preview.paletteChosen.connect(index => chosen.push(index))
            preview.paletteHovered.connect(index => hovered.push(index))
            const before = preview.implicitHeight
            preview.paletteEntries = [
                { command: "/dropdown", label: "Dropdown", description: "Choose from options", type: 0 },
                { command: "/number", label: "Number", description: "A number field", type: 1 }
            ]
            preview.paletteOpen = true
            // The place the macro goes is an empty 1 x 20 box while the
            // palette lists its entries under the text.
            compare(caret.width, 1)
            compare(caret.height, 20)
            compare(caret.color, Qt.rgba(0, 0, 0, 0))
            verify(palette.visible)
            verify(palette.mapToItem(preview, 0, 0).y >= preview.textHeight)
            verify(preview.implicitHeight > before)
            const row = itemNamed(palette, "paletteEntry-/number")
            verify(row !== null)
            waitForRendering(preview)
            mouseMove(row, row.width / 2, row.height / 2)
            tryVerify(() => hovered.indexOf(1) >= 0, 5000, "the hover is told")
            mouseClick(row, row.width / 2, row.height / 2)
            compare(chosen, [1])

            preview.paletteOpen = false
            compare(caret.width, 2)
            verify(!palette.visible)
            compare(preview.implicitHeight, before)
        }
    }
}
