import QtQuick
import QtTest
import Ovelin.App
import Ovelin.Shell

// The tours' small visuals rendered offscreen: the spotlight outline's
// three styles and a tour card's placement and fade. The renders are kept
// as artefacts.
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
    }
}
