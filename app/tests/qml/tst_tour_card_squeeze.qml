import QtQuick
import QtTest
import Ovelin.App
import Ovelin.Shell

// A coachmark card squeezed by its placement: the heights its body's
// viewport, content and picture report, with what the squeeze took given
// back, are those of the card at its own height, and the placement it
// settles on holds.
Item {
    id: stage
    width: 1000
    height: 720

    Rectangle {
        x: 470; y: 300; width: 60; height: 60; radius: 30; color: "#3367D6"
        TourAnchor { anchorId: "play_button" }
    }

    TestCase {
        name: "TourCardSqueeze"
        when: windowShown

        Component {
            id: viewComponent
            TourLayerView {}
        }
        Component {
            id: layerComponent
            OnboardingTourLayer { anchors.fill: parent }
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

        // The macro step below a few lines of earlier text: its card has
        // less room below the macro's place than it needs.
        readonly property string earlierText: "Patient reports a mild cough for three days, worse at night, "
            + "with no fever, chills or shortness of breath. Lungs clear on exam, no wheezes."

        function squeezedCard() {
            const view = createTemporaryObject(viewComponent, stage, {tourId: "welcome", stepIndex: 4,
                                                                      practiceRevealed: true, microphonePresent: true})
            const layer = createTemporaryObject(layerComponent, stage, {view: view, earlierText: earlierText})
            const card = itemNamed(layer, "tourCoachmarkCard")
            verify(card !== null, "a coachmark is drawn")
            tryVerify(() => view.anchorMeasured && card.visible, 5000, "the card shows")
            waitForRendering(layer)
            return card
        }
        function metricsAtOwnHeight(card) {
            return card.cardMetrics.bodyViewportHeight === card.implicitHeight - card.fixedHeight
                && card.cardMetrics.bodyContentHeight === card.naturalBodyHeight
                && card.cardMetrics.mediaHeight === card.naturalImageHeight
        }

        function test_the_squeezed_cards_heights_are_its_own() {
            const card = squeezedCard()
            verify(card.squeeze > 0, "the card is not squeezed: " + card.height + " of " + card.implicitHeight)
            verify(card.shownImageHeight < card.naturalImageHeight, "the squeeze left the picture whole")
            const body = itemNamed(card, "tourCardBody")
            const block = itemNamed(card, "tourImageBlock")
            // What the reporters told: the heights as laid out.
            compare(card.viewportGiven, body.height)
            compare(card.contentGiven, body.contentHeight)
            compare(card.pictureGiven, block.height)
            tryVerify(() => metricsAtOwnHeight(card), 5000,
                      "metrics " + JSON.stringify(card.cardMetrics) + " for a card " + card.implicitHeight)
            // The placement it settled on holds: the card stays squeezed
            // where it is, over frames to come.
            const placed = [card.x, card.y, card.height]
            waitForRendering(card)
            waitForRendering(card)
            compare([card.x, card.y, card.height], placed)
            verify(card.height < card.implicitHeight)
        }
    }
}
