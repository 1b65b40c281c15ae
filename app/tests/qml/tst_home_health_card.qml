import QtQuick
import QtTest
import Ovelin.App
import Ovelin.Shell

// The home page's system check card drawn offscreen in each of its states
// from parts as its model gives them: never run, running, two failures and
// macros sharing a name (badge, rows, both buttons), all clear. Nothing is
// drawn while the card does not show; its first frame asks for a check
// once; the buttons reach the model. Kept as artefacts.
Item {
    id: stage
    width: 640
    height: 480

    QtObject {
        id: health
        property bool shown: true
        property var parts: ({badge: "", headers: []})
        property bool reviewMacros: false
        property string runLabel: ""
        property bool runPrimary: false
        property var calls: []
        function runCheck() { calls = calls.concat(["run"]) }
        function openDuplicates() { calls = calls.concat(["review"]) }
        function firstFrameShown() { calls = calls.concat(["firstFrame"]) }
    }

    TestCase {
        name: "HomeHealthCard"
        when: windowShown

        Component {
            id: cardComponent
            HomeHealthCard { x: 16; y: 16; width: 560 }
        }

        function itemNamed(root, name) {
            if (root.objectName === name) return root
            for (let i = 0; i < root.children.length; ++i) {
                const found = itemNamed(root.children[i], name)
                if (found) return found
            }
            return null
        }

        function show(state) {
            health.shown = state.shown !== undefined ? state.shown : true
            health.parts = {badge: state.badge || "", headers: state.headers}
            health.reviewMacros = state.review || false
            health.runLabel = state.run || ""
            health.runPrimary = state.primary || false
            health.calls = []
            const card = createTemporaryObject(cardComponent, stage, {model: health})
            waitForRendering(stage)
            return card
        }

        function test_states_data() {
            return [
                {tag: "never_run", headers: [{kind: "neverRun", title: "Not checked yet",
                        line: "Confirms this computer can reach Ovelin and dictate into your note. Takes a few seconds."}],
                 run: "Run check", primary: true, buttons: ["runHealthCheck"]},
                {tag: "running", headers: [{kind: "running", title: "Checking your setup...",
                        line: "Checking your connection and app status."}], buttons: []},
                {tag: "issues", badge: "3 issues", review: true, run: "Run check again",
                 headers: [{kind: "issue", title: "You're offline", line: "Reconnect to your network."},
                           {kind: "issue", title: "Can't reach support tools", line: "Support logs can't be sent."},
                           {kind: "issue", title: "Some macros share a name",
                            line: "Saying \"normal exam\" inserts only one of the 2 macros with that name. Rename the copies so each has its own name."}],
                 buttons: ["reviewMacros", "runHealthCheck"]},
                {tag: "all_clear", headers: [{kind: "healthy", title: "Everything is working fine",
                        line: "Checked today at 9:41 AM"}], buttons: []}
            ]
        }

        function test_states(data) {
            const card = show(data)
            verify(card.visible)
            verify(card.height > 0)
            compare(itemNamed(card, "systemCheckIssueBadge").visible, data.badge !== undefined)
            for (const name of ["reviewMacros", "runHealthCheck"])
                compare(itemNamed(card, name).visible, data.buttons.indexOf(name) >= 0, name)
            if (data.run)
                compare(itemNamed(card, "runHealthCheck").label, data.run)
            grabImage(stage).save(fixture.artifactsDir + "/onboarding_health_" + data.tag + ".png")
        }

        function test_theFirstFrameAsksOnceAndTheButtonsReachTheModel() {
            const card = show({review: true, run: "Run check again",
                               headers: [{kind: "issue", title: "Some macros share a name", line: ""}]})
            tryVerify(() => health.calls.indexOf("firstFrame") >= 0, 5000, "the first frame is told")
            waitForRendering(stage)
            mouseClick(itemNamed(card, "reviewMacros"))
            mouseClick(itemNamed(card, "runHealthCheck"))
            compare(health.calls, ["firstFrame", "review", "run"])
        }

        function test_aCardThatDoesNotShowDrawsNothing() {
            const card = show({shown: false, headers: []})
            verify(!card.visible)
            compare(card.implicitHeight, 0)
            compare(health.calls, [])
        }
    }
}
