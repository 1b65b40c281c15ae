import QtQuick
import QtTest
import Ovelin.App

// The tour-card window's screen over its model: the full card with every
// field (the subtext's bold runs bold) and its four actions, the banner with its primary action only, no
// card for an empty title, the height reported after a frame (never for a
// banner) and the window drag. Pictures go to the build's artefacts as
// overlay_pad_tour_*.png.
Item {
    id: stage

    width: 484
    height: 460

    Component {
        id: appComponent
        TourCardApp {
            width: 484
            height: 460
        }
    }

    TestCase {
        name: "TourCard"
        when: windowShown

        function findNamed(item, name) {
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name)
                if (found !== null)
                    return found
            }
            return null
        }
        function requestsNamed(method) {
            return overlayWorld.requests().filter(line => line.startsWith(method + " "))
        }
        function shownApp() {
            const model = overlayWorld.newTourCard()
            const app = createTemporaryObject(appComponent, stage, { "model": model })
            verify(app !== null)
            return app
        }
        function savePicture(item, name) {
            var saved = false
            item.grabToImage(result => {
                saved = result.saveToFile(fixture.artifactsDir + "/overlay_pad_tour_" + name + ".png")
            })
            tryVerify(() => saved, 5000, "the picture " + name + " is saved")
        }

        function test_full_card_shows_every_field_and_sends_its_actions() {
            const app = shownApp()
            overlayWorld.setTourCard({ "title": "Dictate into the pad", "body": "Hold the key and speak.",
                                       "subtext": "Say **\"Record\"** first.", "partIndex": 1, "partCount": 3,
                                       "ctaLabel": "Next", "showsPrevious": true, "secondaryLabel": "Skip",
                                       "warning": "The microphone is muted.", "footnote": "Step 2",
                                       "cardGeneration": 4 })
            tryVerify(() => app.card !== null && app.card.objectName === "tourCardFull", 5000, "the full card shows")
            compare(findNamed(app.card, "tourCardTitle").text, "Dictate into the pad")
            // Part 1 of 3: its 1-based part and one of three dots filled.
            compare(findNamed(app.card, "tourCardPart").text, "Part 1/3")
            verify(findNamed(app.card, "tourCardPart").visible)
            // The phrase to say is drawn bold, its asterisks not shown.
            const subtext = findNamed(app.card, "tourCardSubtext")
            compare(subtext.text, "Say <b>&quot;Record&quot;</b> first.")
            compare(subtext.textFormat, Text.StyledText)
            verify(subtext.visible)
            verify(findNamed(app.card, "tourCardWarning").visible)
            verify(findNamed(app.card, "tourCardFootnote").visible)
            tryVerify(() => requestsNamed("tourCardContentHeight").length === 1, 5000, "the height is reported")
            const reported = requestsNamed("tourCardContentHeight")[0]
            verify(reported.indexOf("\"cardGeneration\": 4") > 0, reported)
            // The card's box plus the 24 px margins, rounded up.
            verify(reported.indexOf("\"height\": " + Math.ceil(app.card.height + 24)) > 0, reported)
            savePicture(app, "full")
            mouseClick(findNamed(app.card, "tourCardPrimary"))
            mouseClick(findNamed(app.card, "tourCardPrevious"))
            mouseClick(findNamed(app.card, "tourCardSecondary"))
            mouseClick(findNamed(app.card, "tourCardDismiss"))
            compare(overlayWorld.requests().filter(line => line.startsWith("tourCard") && !line.startsWith("tourCardContent")),
                    ["tourCardPrimary null", "tourCardPrevious null", "tourCardSecondary null", "tourCardDismiss null"])
            // A press moved 6 px on the card drags the window once.
            const body = findNamed(app.card, "tourCardBody")
            mousePress(body, 2, 2)
            mouseMove(body, 5, 2, -1, Qt.LeftButton)
            compare(requestsNamed("startDrag"), [])
            mouseMove(body, 8, 2, -1, Qt.LeftButton)
            mouseMove(body, 20, 2, -1, Qt.LeftButton)
            mouseRelease(body, 20, 2)
            compare(requestsNamed("startDrag"), ["startDrag null"])
        }

        function test_banner_offers_the_primary_action_and_reports_no_height() {
            const app = shownApp()
            overlayWorld.setTourCard({ "title": "Try the scratchpad", "body": "Click it to type.", "ctaLabel": "Got it",
                                       "banner": true, "cardGeneration": 5 })
            tryVerify(() => app.card !== null && app.card.objectName === "tourCardBanner", 5000, "the banner shows")
            verify(findNamed(app.card, "tourCardPrevious") === null)
            waitForRendering(app)
            savePicture(app, "banner")
            compare(requestsNamed("tourCardContentHeight"), [])
            mouseClick(findNamed(app.card, "tourCardPrimary"))
            compare(requestsNamed("tourCardPrimary"), ["tourCardPrimary null"])
            // An empty title clears the card.
            overlayWorld.setTourCard({ "title": "" })
            tryVerify(() => app.card === null, 5000, "no card shows")
        }
    }
}
