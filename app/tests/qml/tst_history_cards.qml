import QtQuick
import QtTest
import Ovelin.App

// The session cards at 800 and 1280 px: recent (tinted, "Just now", thumb
// shown), rated (filled thumb), plain (no thumb until hovered, and a click
// where it would be opens the session instead); the thumb opens the rating
// dialog, and a rating sent shows at once without a reload. Renders in the
// artifacts folder.
Item {
    id: stage
    width: 1280
    height: 900

    TestCase {
        name: "HistoryCards"
        when: windowShown

        Component {
            id: screenComponent
            HistoryScreen {}
        }

        function findNamed(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name)
                if (found !== null)
                    return found
            }
            return null
        }

        function open(width) {
            const model = historyWorld.newScreen()
            const screen = createTemporaryObject(screenComponent, stage, {model: model, width: width, height: 800})
            tryVerify(() => historyWorld.asks() === 1)
            historyWorld.answerCards()
            tryCompare(screen, "body", "list")
            tryVerify(() => findNamed(screen, "sessionCard(plain)") !== null)
            return screen
        }

        function test_cards_data() {
            return [{tag: "800", width: 800}, {tag: "1280", width: 1280}]
        }
        function test_cards(data) {
            const screen = open(data.width)
            const recent = findNamed(screen, "sessionCard(recent)")
            const rated = findNamed(screen, "sessionCard(rated)")
            const plain = findNamed(screen, "sessionCard(plain)")
            compare(findNamed(recent, "cardTime").text, "Just now")
            compare(findNamed(recent, "cardTime").width, 76)
            compare(findNamed(recent, "cardMeta").text, "1m 2s \u00b7 11 words")
            verify(recent.thumbShown)
            compare(recent.thumb.tooltip, "Rate this dictation")
            verify(rated.thumbShown)
            compare(rated.shownRating, "positive")
            compare(rated.thumb.tooltip, "Rated thumbs up. Click to update")
            compare(findNamed(plain, "cardTime").text, "3:00 PM")
            verify(!plain.thumbShown)
            tryCompare(plain.thumb, "opacity", 0)
            grabImage(screen).save(historyWorld.artifactsDir + "/history_cards_" + data.tag + ".png")

            // Where the hidden thumb would be, a click opens the session.
            const spot = plain.thumb.mapToItem(plain, plain.thumb.width / 2, plain.thumb.height / 2)
            mouseClick(plain, spot.x, spot.y)
            compare(historyWorld.pushed(), ["/dareduziv-history/sessions/plain|"])
            compare(historyWorld.ratingDialogs().dialog, null)
            // Hovered: the thumb shows and rates.
            mouseMove(plain, 20, 10)
            tryVerify(() => plain.hovered)
            verify(plain.thumbShown)
            tryCompare(plain.thumb, "opacity", 1)
            // The thumb's icon is 18 px in its 32 px control; a card that is
            // not recent stays on the plain surface, hovered or not.
            compare(plain.thumb.glyphSize, 18)
            compare(plain.thumb.width, 32)
            verify(Qt.colorEqual(findNamed(plain, "cardFrame").color, "#FFFFFF"))
            verify(!Qt.colorEqual(findNamed(recent, "cardFrame").color, "#FFFFFF"))
            grabImage(screen).save(historyWorld.artifactsDir + "/history_card_hovered_" + data.tag + ".png")
            mouseClick(plain.thumb)
            tryVerify(() => historyWorld.ratingDialogs().dialog !== null)
            const dialog = historyWorld.ratingDialogs().dialog
            verify(!dialog.updating)
            dialog.chooseSentiment("positive")
            dialog.submitDraft({categories: [], punctuationSelected: false, comment: ""})
            // The card shows the thumb filled without the list reloading.
            tryCompare(plain, "shownRating", "positive")
            compare(historyWorld.asks(), 1)
            tryVerify(() => historyWorld.ratingDialogs().dialog === null)
        }

        // Previews: a transcript longer than a preview ends in an ellipsis
        // where it was cut; one of more than six lines is cut at the sixth
        // with an ellipsis, also where the sixth ends a line; a short one
        // is shown whole.
        function test_a_cut_preview_ends_in_an_ellipsis() {
            const model = historyWorld.newScreen()
            const screen = createTemporaryObject(screenComponent, stage, {model: model, width: 800, height: 800})
            tryVerify(() => historyWorld.asks() === 1)
            const passage = "The patient is a 62-year-old man seen today for follow-up of prostate cancer. Biopsy "
                + "showed Gleason 3+4=7, stage T2N0M0. He takes lisinopril 20 mg daily, and blood pressure is "
                + "130/80. Impression: Diverticulosis of the sigmoid colon.\n\n1. Repeat PSA in 3 months.\n"
                + "2. Continue lisinopril.\nFollow up with urology, recheck in 6 weeks."
            const flat = passage.replace(/\n+/g, " ")
            let lines = ""
            for (let i = 1; i <= 9; ++i)
                lines += (i > 1 ? "\n" : "") + "Line " + i + "."
            historyWorld.answerTranscripts([flat, lines, "Refill of metformin 500 mg twice daily."])
            tryCompare(screen, "body", "list")
            tryVerify(() => findNamed(screen, "sessionCard(t2)") !== null)
            const cut = findNamed(findNamed(screen, "sessionCard(t0)"), "cardPreview")
            verify(cut.text.endsWith("recheck in\u2026"), cut.text)
            verify(!cut.truncated, "the cut preview fits its lines")
            const tall = findNamed(findNamed(screen, "sessionCard(t1)"), "cardPreview")
            tryCompare(tall, "text", "Line 1.\nLine 2.\nLine 3.\nLine 4.\nLine 5.\nLine 6.\u2026")
            compare(tall.lineCount, 6)
            verify(!tall.truncated)
            const whole = findNamed(findNamed(screen, "sessionCard(t2)"), "cardPreview")
            compare(whole.text, "Refill of metformin 500 mg twice daily.")
            verify(!whole.truncated)
            waitForRendering(screen)
            grabImage(screen).save(historyWorld.artifactsDir + "/history_cards_cut_previews.png")
        }

        // A screen reader finds each card by what it says and opens it with
        // its Press, as a click does.
        function test_a_card_is_a_named_button_that_opens_its_session() {
            const screen = open(800)
            const plain = findNamed(screen, "sessionCard(plain)")
            const area = findNamed(plain, "cardTapArea")
            compare(accessibility.role(area), Accessible.Button)
            compare(accessibility.name(area), "3:00 PM " + plain.row.preview)
            verify(accessibility.press(area), "it has a Press action")
            compare(historyWorld.pushed(), ["/dareduziv-history/sessions/plain|"])
        }

        // A card whose thumb is not drawn still offers "Rate this dictation"
        // to a screen reader; its Press opens the rating dialog, named by
        // its title. A card that draws its thumb offers only the thumb.
        function test_a_screen_reader_rates_a_card_without_the_mouse_over_it() {
            const screen = open(1280)
            const plain = findNamed(screen, "sessionCard(plain)")
            verify(!plain.thumbShown)
            tryCompare(plain.thumb, "opacity", 0)
            verify(accessibility.states(plain.thumb).indexOf("invisible") >= 0)
            const forReader = findNamed(plain, "ratingThumbForReader")
            compare(accessibility.role(forReader), Accessible.Button)
            compare(accessibility.name(forReader), "3:00 PM: Rate this dictation")
            verify(accessibility.states(forReader).indexOf("invisible") < 0)
            verify(accessibility.press(forReader), "it has a Press action")
            tryVerify(() => historyWorld.ratingDialogs().dialog !== null)
            compare(historyWorld.pushed(), [])
            const popup = findNamed(screen, "ratingHost").popup
            tryVerify(() => popup.opened)
            compare(accessibility.role(popup.contentItem.parent), Accessible.Dialog)
            compare(accessibility.name(popup.contentItem.parent), "Rate this dictation")
            historyWorld.ratingDialogs().dismiss()
            tryVerify(() => historyWorld.ratingDialogs().dialog === null)

            const recent = findNamed(screen, "sessionCard(recent)")
            verify(recent.thumbShown)
            verify(accessibility.states(findNamed(recent, "ratingThumbForReader")).indexOf("invisible") >= 0)
            compare(accessibility.name(recent.thumb), "Just now: Rate this dictation")
        }

        // By the keyboard alone: a filter chosen by Space once Tab reaches
        // it; a card opened by Enter, its thumb shown while the card has
        // the keyboard and reached by the next Tab, Space rating it.
        function test_filters_cards_and_ratings_by_the_keyboard() {
            const screen = open(1280)
            const plain = findNamed(screen, "sessionCard(plain)")
            const area = findNamed(plain, "cardTapArea")
            verify(!plain.thumbShown)
            area.forceActiveFocus(Qt.TabFocusReason)
            verify(plain.thumbShown, "the thumb shows while the card has the keyboard")
            keyClick(Qt.Key_Tab)
            verify(plain.thumb.activeFocus, "Tab went on to the thumb")
            keyClick(Qt.Key_Space)
            tryVerify(() => historyWorld.ratingDialogs().dialog !== null)
            historyWorld.ratingDialogs().dismiss()
            tryVerify(() => historyWorld.ratingDialogs().dialog === null)
            area.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(historyWorld.pushed(), ["/dareduziv-history/sessions/plain|"])

            const thisWeek = findNamed(screen, "chipThisWeek")
            verify(thisWeek.activeFocusOnTab)
            thisWeek.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(screen.model.filterKind, "thisWeek")
            findNamed(screen, "chipAll").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(screen.model.filterKind, "all")
        }

        function test_a_failed_rating_read_still_opens_the_dialog() {
            const screen = open(800)
            historyWorld.failRatingRead("rated")
            const rated = findNamed(screen, "sessionCard(rated)")
            mouseClick(rated.thumb)
            tryVerify(() => historyWorld.ratingDialogs().dialog !== null)
            verify(!historyWorld.ratingDialogs().dialog.updating)
            historyWorld.ratingDialogs().dismiss()
            tryVerify(() => historyWorld.ratingDialogs().dialog === null)
        }

        function test_pulling_the_list_past_its_top_refreshes() {
            const screen = open(1280)
            const list = findNamed(screen, "historyList")
            mouseDrag(list, list.width / 2, 20, 0, 220)
            tryVerify(() => historyWorld.asks() === 2)
        }

        function test_a_session_that_arrives_while_shown_slides_in() {
            const screen = open(1280)
            screen.model.refresh()
            tryVerify(() => historyWorld.asks() === 2)
            historyWorld.answer(1, 0, 4)
            tryVerify(() => findNamed(screen, "sessionCard(s0)") !== null)
            const card = findNamed(screen, "sessionCard(s0)")
            verify(card.isNew)
            tryCompare(card, "progress", 1)
        }
    }
}
