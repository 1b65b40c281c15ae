import QtQuick
import QtTest
import Ovelin.App
import Ovelin.Shell

// The tours' small visuals rendered offscreen: the spotlight outline's
// three styles, a tour card's placement and fade, a macro preview with its
// field chips, and the practice note card with its word count. The
// renders are kept as artefacts.
Item {
    id: stage
    width: 900
    height: 700

    TestCase {
        name: "TourVisuals"
        when: windowShown

        Component {
            id: frameComponent
            SpotlightHighlightFrame { x: 40; y: 40; width: 200; height: 80 }
        }
        Component {
            id: placementComponent
            TourCardPlacement { width: 900; height: 700 }
        }
        Component {
            id: cardComponent
            Rectangle { implicitWidth: 240; implicitHeight: 120; width: implicitWidth; height: implicitHeight; color: "#eef" }
        }
        Component {
            id: previewComponent
            MacroPreviewText { width: 420 }
        }
        Component {
            id: noteComponent
            PracticeNoteCard { width: 420 }
        }
        Component {
            id: controllerComponent
            QtObject { property string text: "" }
        }

        // Every item under `root` named `name`.
        function itemsNamed(root, name) {
            const out = []
            const walk = function(item) {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if (child.objectName === name) out.push(child)
                    walk(child)
                }
            }
            walk(root)
            return out
        }

        function test_theBreathingOutlineNeverFadesOutAndTheRingSpreadsAndFades() {
            const breathing = createTemporaryObject(frameComponent, stage, {highlight: "breathe"})
            let low = 1
            let high = 0
            tryVerify(function() {
                low = Math.min(low, breathing.outlineOpacity)
                high = Math.max(high, breathing.outlineOpacity)
                return low < 0.5 && high > 0.85
            }, 10000, "the outline breathes between its bounds")
            verify(low >= 0.45 - 1e-9, "never below 0.45: " + low)
            verify(high <= 0.9 + 1e-9, "never above 0.9: " + high)
            grabImage(stage).save(fixture.artifactsDir + "/spotlight_breathe.png")

            const ring = createTemporaryObject(frameComponent, stage, {highlight: "ring", y: 200})
            compare(ring.outlineOpacity, 1)
            tryVerify(function() { return ring.ringSpread > 6 }, 10000, "the ring spreads")
            verify(ring.ringOpacity < 0.3 * (1 - 6 / 8) + 1e-9, "the ring fades as it spreads")
            grabImage(stage).save(fixture.artifactsDir + "/spotlight_ring.png")

            const still = createTemporaryObject(frameComponent, stage, {highlight: "still", y: 360})
            compare(still.outlineOpacity, 1)
            compare(still.ringSpread, 0)
            compare(findChild(still, "spotlightRing").visible, false)
        }

        function test_aCardWaitsForItsAnchorAndFadesInOncePerStep() {
            const card = createTemporaryObject(cardComponent, stage)
            const centred = createTemporaryObject(placementComponent, stage, {step: {id: "welcome"}, card: card})
            verify(card.visible)
            compare(card.x, (900 - 240) / 2)
            compare(card.y, (700 - 120) / 2)
            tryCompare(card, "opacity", 1, 5000)
            centred.destroy()

            const anchoredCard = createTemporaryObject(cardComponent, stage)
            const anchored = createTemporaryObject(placementComponent, stage,
                                                   {step: {id: "mic", anchorId: "mic_picker", caret: "topLeft"},
                                                    card: anchoredCard})
            // Not measured yet: not shown at all, not at some default place.
            compare(anchoredCard.visible, false)
            anchored.anchorRect = Qt.rect(100, 100, 160, 40)
            verify(anchoredCard.visible)
            verify(anchoredCard.y >= 140 || anchoredCard.x >= 260, "beside the anchor: " + anchoredCard.x + "," + anchoredCard.y)
            tryCompare(anchoredCard, "opacity", 1, 5000)
            grabImage(stage).save(fixture.artifactsDir + "/tour_card_placed.png")

            // The same step again does not fade; the next one does.
            anchored.step = {id: "mic", anchorId: "mic_picker", caret: "topLeft"}
            compare(anchoredCard.opacity, 1)
            anchored.step = {id: "macro", anchorId: "mic_picker", caret: "topLeft"}
            verify(anchoredCard.opacity < 1, "a new step fades in again")
            tryCompare(anchoredCard, "opacity", 1, 5000)
        }

        function test_thePreviewsChipsStandInTheTextAndReportTheirFieldIndex() {
            const clicked = []
            const controller = createTemporaryObject(controllerComponent, stage, {text: "left"})
            const preview = createTemporaryObject(previewComponent, stage, {
                segments: [{text: "Knee: "}, {field: true, label: "side", active: true}, {text: " pain, grade "},
                           {field: true, label: "grade", value: "2"}],
                textController: controller,
                fieldAction: function(index) { clicked.push(index) }
            })
            tryVerify(function() { return itemsNamed(preview, "macroPreviewChip").length === 2 }, 5000)
            const chips = itemsNamed(preview, "macroPreviewChip")
            const editor = findChild(chips[0], "macroPreviewChipEditor")
            verify(editor.visible, "the active field's chip edits the controller")
            compare(editor.text, "left")
            mouseClick(chips[1])
            compare(clicked, [1])
            tryVerify(function() { return preview.pulse > 0.5 }, 5000, "the chips pulse")
            grabImage(preview).save(fixture.artifactsDir + "/macro_preview_text.png")

            const plain = createTemporaryObject(previewComponent, stage, {
                segments: [{field: true, label: "side"}], fieldAction: null})
            tryVerify(function() { return itemsNamed(plain, "macroPreviewChip").length === 1 }, 5000)
            mouseClick(itemsNamed(plain, "macroPreviewChip")[0])
            compare(clicked, [1], "no action: a click calls nothing")
        }

        function test_theNoteCardCountsWordsAndItsTextAreaTakesTheFocus() {
            const controller = createTemporaryObject(controllerComponent, stage)
            const note = createTemporaryObject(noteComponent, stage, {title: "Practice note", textController: controller})
            const area = findChild(note, "practiceNoteText")
            tryVerify(function() { return area.activeFocus }, 5000, "the text area takes the focus")
            const rows = [["   ", 0, "0 words"], ["knee", 1, "1 word"], [" left  knee pain ", 3, "3 words"]]
            for (const [text, words, shown] of rows) {
                controller.text = text
                compare(note.words, words, text)
                compare(findChild(note, "practiceNoteWordCount").text, shown)
            }
            keyClick(Qt.Key_X)
            compare(controller.text.length, " left  knee pain ".length + 1, "typing reaches the controller")
            verify(controller.text.indexOf("x") >= 0, controller.text)
            grabImage(note).save(fixture.artifactsDir + "/practice_note_card.png")
        }
    }
}
