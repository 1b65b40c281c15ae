import QtQuick
import QtTest
import Ovelin.App

// The session page at 800 and 1280 px: the meta row, the transcript with
// the search query marked (every case of the word, none when opened from
// the list), the copy of the whole transcript, and the rating row (a
// stored rating with its resolution, a failed read, "Rate" opening the
// dialog). Renders in the artifacts folder.
Item {
    id: stage
    width: 1280
    height: 900

    TestCase {
        name: "SessionDetails"
        when: windowShown

        Component {
            id: pageComponent
            SessionDetailsScreen {}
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

        function open(query, width) {
            historyWorld.newScreen()
            const model = historyWorld.details("Knee pain after a fall. KNEE swelling; the knee is stable.", query)
            return createTemporaryObject(pageComponent, stage,
                                         {model: model, ratingDialogs: historyWorld.ratingDialogs(), width: width, height: 800})
        }

        function test_marks_and_resolution_data() {
            return [{tag: "800", width: 800}, {tag: "1280", width: 1280}]
        }
        function test_marks_and_resolution(data) {
            historyWorld.newScreen()
            historyWorld.storeRating("d1", "positive", "Fixed in the next release")
            const model = historyWorld.details("Knee pain after a fall. KNEE swelling; the knee is stable.", " knee ")
            const page = createTemporaryObject(pageComponent, stage,
                                               {model: model, ratingDialogs: historyWorld.ratingDialogs(), width: data.width, height: 800})
            compare(findNamed(page, "metaDateTime").label, "Mar 12, 12:05 AM")
            compare(findNamed(page, "metaDuration").label, "1m 2s")
            compare(findNamed(page, "metaWords").label, "1 word")
            compare(page.marks.matchCount, 3)
            tryCompare(findNamed(page, "ratingText"), "text", "You rated this dictation good")
            compare(findNamed(page, "ratingResolution").text, "Fixed in the next release")
            verify(findNamed(page, "ratingResolution").visible)
            compare(findNamed(page, "rateButton").label, "Update")
            waitForRendering(page)
            grabImage(page).save(historyWorld.artifactsDir + "/history_details_" + data.tag + ".png")
        }

        function test_from_the_list_nothing_is_marked_and_copy_takes_everything() {
            const page = open("", 1280)
            compare(page.marks.matchCount, 0)
            // Part of the text selected: the copy still takes all of it.
            page.transcriptField.select(0, 4)
            mouseClick(findNamed(page, "copyTranscript"))
            compare(historyWorld.clipboardText(), "Knee pain after a fall. KNEE swelling; the knee is stable.")
            compare(historyWorld.snackbars()[historyWorld.snackbars().length - 1], "Copied to clipboard")
        }

        // A screen reader reads the whole transcript through its own node.
        function test_the_transcript_is_read_by_a_screen_reader() {
            const page = open("", 1280)
            const transcript = findNamed(page, "sessionTranscript")
            compare(accessibility.name(transcript), "Transcript")
            compare(accessibility.role(transcript), Accessible.EditableText)
            verify(accessibility.states(transcript).indexOf("readOnly") >= 0, accessibility.states(transcript))
            compare(accessibility.text(transcript), "Knee pain after a fall. KNEE swelling; the knee is stable.")
        }

        // "Rate" by the keyboard, twice: each time the dialog opens with the
        // keyboard on one of its controls (the application's keeper gives it
        // back to "Rate" once it closes), and Escape closes it.
        function test_the_rating_dialog_takes_the_keyboard_each_time_it_opens() {
            const page = open("", 800)
            const rate = findNamed(page, "rateButton")
            tryVerify(() => rate.interactive)
            const inDialog = item => {
                for (let node = item; node !== null; node = node.parent) {
                    if (node.objectName === "rateDareduzivDialog")
                        return true
                }
                return false
            }
            for (let round = 0; round < 2; ++round) {
                rate.forceActiveFocus(Qt.TabFocusReason)
                keyClick(Qt.Key_Space)
                tryVerify(() => historyWorld.ratingDialogs().dialog !== null)
                tryVerify(() => inDialog(page.Window.activeFocusItem),
                          5000, "round " + round + ": the keyboard is not in the dialog")
                compare(page.Window.activeFocusItem.objectName, "thumbGood")
                keyClick(Qt.Key_Escape)
                tryVerify(() => historyWorld.ratingDialogs().dialog === null, 5000, "Escape did not close the dialog")
            }
        }

        function test_a_failed_read_still_rates() {
            historyWorld.newScreen()
            historyWorld.failRatingRead("d1")
            const model = historyWorld.details("One", "")
            const page = createTemporaryObject(pageComponent, stage,
                                               {model: model, ratingDialogs: historyWorld.ratingDialogs(), width: 800, height: 600})
            tryVerify(() => findNamed(page, "ratingFailed").visible)
            compare(findNamed(page, "ratingText").text, "How was this dictation?")
            compare(findNamed(page, "rateButton").label, "Rate")
            mouseClick(findNamed(page, "rateButton"))
            tryVerify(() => historyWorld.ratingDialogs().dialog !== null)
            verify(!historyWorld.ratingDialogs().dialog.updating)
            waitForRendering(page)
            grabImage(page).save(historyWorld.artifactsDir + "/history_details_rating_dialog.png")
            historyWorld.ratingDialogs().dismiss()
            tryVerify(() => historyWorld.ratingDialogs().dialog === null)
        }
    }
}
