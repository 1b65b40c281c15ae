import QtQuick
import QtTest
import Ovelin.App

// The tour-card window's screen over its model: the step card with every
// field (the macro picture, the subtext's bold runs bold, the warning in
// the warning colour) and its four actions, its header and footer for the
// cards that leave parts out, no button cut at the card's edge, the banner
// with its primary action only, no card for an empty title, the height
// reported after a frame (never for a banner) and the window drag.
// Pictures go to the build's artefacts as overlay_pad_tour_*.png.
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

        function actionsSent() {
            return overlayWorld.requests().filter(line => line.startsWith("tourCard") && !line.startsWith("tourCardContent"))
        }
        // The visible items of the card named `name`, found anywhere in it.
        function shownNamed(item, name) {
            const found = findNamed(item, name)
            return found !== null && found.visible ? found : null
        }
        // Every shown button lies inside the card, none cut at its edge.
        function verifyInsideCard(card, names) {
            for (const name of names) {
                const button = shownNamed(card, name)
                if (button === null)
                    continue
                const left = button.mapToItem(card, 0, 0)
                const right = button.mapToItem(card, button.width, button.height)
                verify(left.x >= 0 && right.x <= card.width, name + " spans " + left.x + ".." + right.x
                       + " in a card " + card.width + " wide")
                verify(right.y <= card.height, name + " ends at " + right.y + " below a card " + card.height + " high")
            }
        }

        // This window never takes the keyboard: each card that comes is
        // told to a screen reader by its title, with its body; the same
        // card again is not told twice.
        function test_each_card_is_told_to_a_screen_reader_as_it_comes() {
            const app = shownApp()
            accessibility.listen(findNamed(app, "tourCardAnnouncer"))
            overlayWorld.setTourCard({ "title": "Dictate into the pad", "body": "Hold the key and speak.",
                                       "ctaLabel": "Next", "cardGeneration": 1 })
            tryVerify(() => app.card !== null, 5000, "the card shows")
            overlayWorld.setTourCard({ "title": "Dictate into the pad", "body": "Hold the key and speak.",
                                       "ctaLabel": "Next", "cardGeneration": 1 })
            overlayWorld.setTourCard({ "title": "Transfer the text", "body": "Press Transfer.",
                                       "ctaLabel": "Done", "cardGeneration": 2 })
            compare(accessibility.heard(), ["Dictate into the pad", "Transfer the text"])
            compare(accessibility.description(findNamed(app, "tourCardAnnouncer")), "Press Transfer.")
        }

        function test_full_card_shows_every_field_and_sends_its_actions() {
            const app = shownApp()
            overlayWorld.setTourCard({ "title": "Dictate into the pad", "body": "Hold the key and speak.",
                                       "subtext": "Say **\"Record\"** first.", "partIndex": 1, "partCount": 3,
                                       "ctaLabel": "Next", "showsPrevious": true, "secondaryLabel": "Skip",
                                       "showMacroMark": true, "warning": "The microphone is muted.",
                                       "footnote": "Step 2", "cardGeneration": 4 })
            tryVerify(() => app.card !== null && app.card.objectName === "tourCardFull", 5000, "the full card shows")
            compare(app.card.width, 300)
            const title = findNamed(app.card, "tourCardTitle")
            compare(title.text, "Dictate into the pad")
            compare(title.font.weight, Font.Bold)
            // Part 1 of 3: its 1-based part and the first of three dots in
            // the accent colour.
            compare(findNamed(app.card, "tourCardPart").text, "Part 1/3")
            verify(shownNamed(app.card, "tourCardProgress") !== null)
            const palette = Qt.createQmlObject("import Ovelin.App; OverlayPalette {}", app)
            const dots = []
            const collect = item => {
                if (item.objectName === "tourCardDot")
                    dots.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    collect(item.children[i])
            }
            collect(app.card)
            compare(dots.length, 3)
            compare(dots.map(dot => Qt.colorEqual(dot.color, palette.primary)), [true, false, false])
            compare([dots[0].width, dots[0].height, dots[1].x - dots[0].x - dots[0].width], [8, 8, 4])
            // The macro picture, loaded, as wide as the card's content and
            // half as high, above the title.
            const mark = shownNamed(app.card, "tourCardMacroMark")
            verify(mark !== null)
            tryVerify(() => mark.status === Image.Ready, 5000, "the macro picture loads")
            compare(mark.width, findNamed(app.card, "tourCardBody").width)
            compare(mark.height, mark.width / 2)
            verify(mark.y < title.y)
            // The phrase to say is drawn bold, its asterisks not shown.
            const subtext = findNamed(app.card, "tourCardSubtext")
            compare(subtext.text, "Say <b>&quot;Record&quot;</b> first.")
            compare(subtext.textFormat, Text.StyledText)
            verify(subtext.visible)
            verify(shownNamed(app.card, "tourCardDivider") !== null)
            // The warning's symbol and text in the warning colour, the link
            // in the accent colour, the footnote small.
            verify(shownNamed(app.card, "tourCardWarning") !== null)
            verify(Qt.colorEqual(findNamed(app.card, "tourCardWarningSymbol").color, palette.warning))
            verify(Qt.colorEqual(findNamed(app.card, "tourCardWarningText").color, palette.warning))
            verify(Qt.colorEqual(findNamed(app.card, "tourCardSecondary").color, palette.primary))
            verify(shownNamed(app.card, "tourCardFootnote") !== null)
            verify(findNamed(app.card, "tourCardFootnote").font.pixelSize < findNamed(app.card, "tourCardBody").font.pixelSize)
            compare(findNamed(app.card, "tourCardPrevious").label, "Previous")
            compare(findNamed(app.card, "tourCardDismiss").tooltip, "Close")
            verifyInsideCard(app.card, ["tourCardPrevious", "tourCardPrimary", "tourCardDismiss", "tourCardSecondary"])
            tryVerify(() => requestsNamed("tourCardContentHeight").length === 1, 5000, "the height is reported")
            const reported = requestsNamed("tourCardContentHeight")[0]
            verify(reported.indexOf("\"cardGeneration\": 4") > 0, reported)
            // The card's box and its scroll extent plus the 24 px margins,
            // rounded up.
            const extent = Math.max(0, app.card.scrollView.contentHeight - app.card.scrollView.height)
            verify(reported.indexOf("\"height\": " + Math.ceil(app.card.height + extent + 24)) > 0, reported)
            savePicture(app, "full")
            mouseClick(findNamed(app.card, "tourCardPrimary"))
            mouseClick(findNamed(app.card, "tourCardPrevious"))
            mouseClick(findNamed(app.card, "tourCardSecondary"))
            mouseClick(findNamed(app.card, "tourCardDismiss"))
            compare(actionsSent(), ["tourCardPrimary null", "tourCardPrevious null", "tourCardSecondary null",
                                    "tourCardDismiss null"])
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

        // The cards that leave parts of the header or the footer out: what
        // shows, and what each shown control sends when pressed.
        function test_step_card_header_and_footer_data() {
            return [
                { tag: "no part index", card: { "partCount": 3, "ctaLabel": "Next" },
                  progress: false, previous: false, primary: "Next", fullWidth: true,
                  sent: ["tourCardPrimary null", "tourCardDismiss null"] },
                { tag: "part count 0", card: { "partIndex": 1, "partCount": 0, "ctaLabel": "Next" },
                  progress: false, previous: false, primary: "Next", fullWidth: true,
                  sent: ["tourCardPrimary null", "tourCardDismiss null"] },
                { tag: "previous alone while waiting for dictation",
                  card: { "partIndex": 1, "partCount": 3, "showsPrevious": true },
                  progress: true, previous: true, primary: "", fullWidth: false,
                  sent: ["tourCardPrevious null", "tourCardDismiss null"] },
                { tag: "disabled finish",
                  card: { "partIndex": 3, "partCount": 3, "showsPrevious": true, "ctaLabel": "Finish",
                          "ctaEnabled": false, "secondaryLabel": "View All Voice Commands" },
                  progress: true, previous: true, primary: "Finish", enabled: false, fullWidth: false,
                  sent: ["tourCardPrevious null", "tourCardDismiss null"] },
                { tag: "a long label beside previous",
                  card: { "partIndex": 2, "partCount": 3, "showsPrevious": true,
                          "ctaLabel": "Continue to the next part of the guide" },
                  progress: true, previous: true, primary: "Continue to the next part of the guide", fullWidth: false,
                  sent: ["tourCardPrimary null", "tourCardPrevious null", "tourCardDismiss null"] },
                { tag: "no footer", card: { "partIndex": 1, "partCount": 2 },
                  progress: true, previous: false, primary: "", fullWidth: false,
                  sent: ["tourCardDismiss null"] },
            ]
        }
        function test_step_card_header_and_footer(data) {
            const app = shownApp()
            const card = Object.assign({ "title": "Try it", "body": "Speak into the field." }, data.card)
            overlayWorld.setTourCard(card)
            tryVerify(() => app.card !== null && app.card.objectName === "tourCardFull", 5000, "the full card shows")
            waitForRendering(app)
            compare(shownNamed(app.card, "tourCardProgress") !== null, data.progress)
            verify(shownNamed(app.card, "tourCardDismiss") !== null, "the close button shows")
            compare(shownNamed(app.card, "tourCardPrevious") !== null, data.previous)
            const content = findNamed(app.card, "tourCardBody").width
            const previous = shownNamed(app.card, "tourCardPrevious")
            if (previous !== null) {
                // The left half, a text button 48 high, with or without the
                // primary button beside it.
                compare(previous.label, "Previous")
                compare([previous.mapToItem(app.card, 0, 0).x, previous.width, previous.height],
                        [16, (content - 12) / 2, 48])
            }
            const primary = shownNamed(app.card, "tourCardPrimary")
            compare(primary !== null ? primary.label : "", data.primary)
            if (primary !== null) {
                compare(primary.buttonEnabled, data.enabled !== false)
                // Across the card alone, or the right half beside "Previous".
                compare(primary.width, data.fullWidth ? content : (content - 12) / 2)
            }
            verifyInsideCard(app.card, ["tourCardPrevious", "tourCardPrimary", "tourCardDismiss", "tourCardSecondary"])
            savePicture(app, "step_" + data.tag.replace(/ /g, "_"))
            for (const name of ["tourCardPrimary", "tourCardPrevious", "tourCardDismiss"]) {
                const control = shownNamed(app.card, name)
                if (control !== null)
                    mouseClick(control)
            }
            compare(actionsSent(), data.sent)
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
            // A disabled primary button sends nothing.
            overlayWorld.setTourCard({ "title": "Try the scratchpad", "body": "Click it to type.", "ctaLabel": "Got it",
                                       "ctaEnabled": false, "banner": true })
            tryVerify(() => findNamed(app.card, "tourCardPrimary") !== null
                      && !findNamed(app.card, "tourCardPrimary").buttonEnabled, 5000, "the button is disabled")
            mouseClick(findNamed(app.card, "tourCardPrimary"))
            compare(requestsNamed("tourCardPrimary"), ["tourCardPrimary null"])
            // An empty title clears the card.
            overlayWorld.setTourCard({ "title": "" })
            tryVerify(() => app.card === null, 5000, "no card shows")
        }

        // The guide-complete banner: its title bold, the body below it and
        // an enabled "View guides", at least 36 high; nothing else.
        function test_guide_complete_banner_shows_its_words_and_one_button() {
            const app = shownApp()
            const body = "Revisit this walkthrough anytime under Dareduziv guides in Account, on the Setup tab."
            overlayWorld.setTourCard({ "title": "Guide complete", "body": body, "subtext": null, "partIndex": null,
                                       "partCount": 0, "ctaLabel": "View guides", "ctaEnabled": true,
                                       "showsPrevious": false, "secondaryLabel": null, "showMacroMark": false,
                                       "warning": null, "footnote": null, "banner": true })
            tryVerify(() => app.card !== null && app.card.objectName === "tourCardBanner", 5000, "the banner shows")
            waitForRendering(app)
            verify(app.card.width <= 480, "the banner is " + app.card.width + " wide")
            const title = findNamed(app.card, "tourCardTitle")
            compare(title.text, "Guide complete")
            compare(title.font.weight, Font.Bold)
            const shownBody = findNamed(app.card, "tourCardBody")
            compare(shownBody.text, body)
            verify(shownBody.y > title.y)
            const primary = findNamed(app.card, "tourCardPrimary")
            compare(primary.label, "View guides")
            verify(primary.buttonEnabled)
            verify(primary.height >= 36, "the button is " + primary.height + " high")
            verifyInsideCard(app.card, ["tourCardPrimary"])
            // Nothing else is drawn: no other named part and no other
            // button.
            const named = []
            const buttons = []
            const walk = item => {
                if (item.visible && item.objectName.startsWith("tourCard"))
                    named.push(item.objectName)
                if (item.visible && item.Accessible.role === Accessible.Button)
                    buttons.push(item.objectName)
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(app.card)
            compare(named.sort(), ["tourCardBanner", "tourCardBody", "tourCardPrimary", "tourCardTitle"])
            compare(buttons, ["tourCardPrimary"])
            savePicture(app, "guide_complete")
            mouseClick(primary)
            compare(actionsSent(), ["tourCardPrimary null"])
        }
    }
}
