import QtQuick
import QtTest
import Ovelin.App

// The home history card's three bodies at 800 and 1280 px: the live
// dictation while one connects or runs, the newest past dictation, and
// the invitation (also while the total is positive but nothing is loaded
// yet); "View All" goes to the history. Renders in the artifacts folder.
Item {
    id: stage
    width: 1280
    height: 900

    QtObject {
        id: home
        property bool showPreview: false
        property string previewText: ""
    }
    QtObject {
        id: router
        property string location: ""
        function goTo(where) { location = where }
    }

    TestCase {
        name: "HomeHistoryCard"
        when: windowShown

        Component {
            id: cardComponent
            HomeHistoryCard {}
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

        function save(card, name) {
            waitForRendering(card)
            grabImage(card).save(historyWorld.artifactsDir + "/history_home_card_" + name + ".png")
        }

        function test_bodies_data() {
            return [{tag: "800", width: 520}, {tag: "1280", width: 760}]
        }
        function test_bodies(data) {
            home.showPreview = false
            const model = historyWorld.newScreen()
            const card = createTemporaryObject(cardComponent, stage, {history: model, home: home, router: router, width: data.width})
            tryVerify(() => historyWorld.asks() === 1)
            compare(card.body, "invite")
            historyWorld.answerCards()
            tryCompare(card, "body", "latest")
            compare(findNamed(card, "latestTime").text, "Just now")
            compare(findNamed(card, "latestTranscript").text, "Knee pain after a fall; no swelling. Knee X-ray ordered.")
            save(card, "latest_" + data.tag)
            home.previewText = "Patient reports"
            home.showPreview = true
            compare(card.body, "live")
            verify(findNamed(card, "historyLive").visible)
            save(card, "live_" + data.tag)
            home.showPreview = false
            compare(card.body, "latest")
            mouseClick(findNamed(card, "historyViewAll"))
            compare(router.location, "/dareduziv-history")

            // A positive total with nothing loaded yet: the invitation.
            card.history = null
            const waiting = historyWorld.newScreen()
            const second = createTemporaryObject(cardComponent, stage, {history: waiting, home: home, router: router, width: data.width})
            tryVerify(() => historyWorld.asks() === 1)
            historyWorld.answer(0, 0, 5)
            tryVerify(() => !waiting.hasLatest && waiting.body === "empty")
            compare(second.body, "invite")
            verify(findNamed(second, "historyInvite").visible)
            save(second, "invite_" + data.tag)
        }

        // A transcript longer than four lines ends in an ellipsis after the
        // fourth, also where that line ends at a line break.
        function test_a_long_latest_transcript_is_cut_at_four_lines_with_an_ellipsis() {
            home.showPreview = false
            const model = historyWorld.newScreen()
            const card = createTemporaryObject(cardComponent, stage, {history: model, home: home, router: router, width: 520})
            tryVerify(() => historyWorld.asks() === 1)
            let lines = ""
            for (let i = 1; i <= 9; ++i)
                lines += (i > 1 ? "\n" : "") + "Line " + i + "."
            historyWorld.answerTranscripts([lines])
            tryCompare(card, "body", "latest")
            const latest = findNamed(card, "latestTranscript")
            tryCompare(latest, "text", "Line 1.\nLine 2.\nLine 3.\nLine 4.\u2026")
            compare(latest.lineCount, 4)
            verify(!latest.truncated)
            save(card, "latest_cut")
        }
    }
}
