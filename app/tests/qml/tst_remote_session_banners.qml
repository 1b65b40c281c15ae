import QtQuick
import QtTest
import Ovelin.App

// The home screen's remote-session banners over a model that records what
// the buttons ask, and the main window's outage banner (persistent, and
// one that may be closed). Each state is rendered at 600 and 900 px into
// the artifacts folder.
Item {
    id: stage
    width: 900
    height: 260

    QtObject {
        id: sessionModel

        property bool promptShown: false
        property string promptType: "info"
        property string promptTitle: ""
        property string promptLine: ""
        property string promptAction: ""
        property bool lostShown: false
        property string lostType: "warning"
        property string lostTitle: ""
        property string lostLine: ""
        property string lostAction: ""
        property int connects: 0
        property int dismissals: 0

        function showPrompt(failed) {
            promptType = failed ? "danger" : "info"
            promptTitle = failed ? "Connection Failed" : "Citrix Session Detected"
            promptLine = failed ? "Unable to connect to remote session. Retry?" : "Connect for remote dictation support"
            promptAction = failed ? "Retry" : "Connect"
            promptShown = true
        }
        function showLost() {
            lostTitle = "Citrix Connection Lost"
            lostLine = "Using local mode. Reconnect to resume remote dictation."
            lostAction = "Reconnect"
            lostShown = true
        }
        function connectSession() { connects += 1 }
        function dismiss() { dismissals += 1; promptShown = false; lostShown = false }
    }

    QtObject {
        id: outageModel

        property bool shown: false
        property string alertType: "danger"
        property string icon: "\ue000"
        property string message: ""
        property string actionLabel: ""
        property bool closable: false
        property int closed: 0

        function openStatusPage() {}
        function close() { closed += 1; shown = false }
    }

    RemoteSessionBanners {
        id: banners
        x: 16
        y: 16
        width: stage.width - 32
        model: sessionModel
    }

    OutageBanner {
        id: outage
        anchors.top: parent.top
        anchors.right: parent.right
        model: outageModel
    }

    TestCase {
        name: "RemoteSessionBanners"
        when: windowShown

        function init() {
            sessionModel.promptShown = false
            sessionModel.lostShown = false
            sessionModel.connects = 0
            sessionModel.dismissals = 0
            outageModel.shown = false
            outageModel.closed = 0
            stage.width = 900
        }

        function renderAtBothWidths(name) {
            for (const width of [600, 900]) {
                stage.width = width
                wait(0)
                grabImage(stage).save(fixture.artifactsDir + "/remote_session_" + name + "_" + width + ".png")
            }
        }

        function test_banner_states_data() {
            return [
                {tag: "prompt_notice", failed: false, lost: false, title: "Citrix Session Detected", action: "Connect"},
                {tag: "prompt_failed", failed: true, lost: false, title: "Connection Failed", action: "Retry"},
                {tag: "connection_lost", failed: false, lost: true, title: "Citrix Connection Lost",
                 action: "Reconnect"},
            ]
        }
        function test_banner_states(data) {
            if (data.lost)
                sessionModel.showLost()
            else
                sessionModel.showPrompt(data.failed)
            const shown = findChild(banners, data.lost ? "connectionLostNotice" : "remoteSessionPrompt")
            const hidden = findChild(banners, data.lost ? "remoteSessionPrompt" : "connectionLostNotice")
            tryCompare(shown, "visible", true, 2000)
            compare(hidden.visible, false)
            compare(findChild(shown, "remoteSessionTitle").text, data.title)
            compare(findChild(shown, "remoteSessionAction").label, data.action)
            compare(findChild(shown, "remoteSessionDismiss").label, "Dismiss")
            verify(findChild(shown, "remoteSessionTitle").width > 0)
            renderAtBothWidths(data.tag)
            // Every line stays inside the banner at the narrow width.
            stage.width = 600
            wait(0)
            const action = findChild(shown, "remoteSessionAction")
            verify(action.mapToItem(stage, action.width, 0).x <= stage.width - 16)

            mouseClick(action)
            compare(sessionModel.connects, 1)
            mouseClick(findChild(shown, "remoteSessionDismiss"))
            compare(sessionModel.dismissals, 1)
            tryCompare(banners, "visible", false, 2000)
        }

        function test_without_a_model_nothing_shows() {
            banners.model = null
            compare(banners.visible, false)
            banners.model = sessionModel
        }

        function test_outage_banner_data() {
            return [
                {tag: "persistent", closable: false, words: "Scheduled maintenance until 02:00."},
                {tag: "dismissible", closable: true, words: "Dictation is degraded. We're working on it."},
            ]
        }
        function test_outage_banner(data) {
            outageModel.message = data.words
            outageModel.closable = data.closable
            outageModel.shown = true
            tryCompare(outage, "visible", true, 2000)
            compare(findChild(outage, "alertClose").visible, data.closable)
            tryCompare(outage, "slide", 0, 2000)
            for (const width of [600, 900]) {
                stage.width = width
                wait(0)
                verify(outage.mapToItem(stage, 0, 0).x >= 0)
                grabImage(stage).save(fixture.artifactsDir + "/outage_banner_" + data.tag + "_" + width + ".png")
            }
            if (data.closable) {
                mouseClick(findChild(outage, "alertClose"))
                compare(outageModel.closed, 1)
                tryCompare(outage, "visible", false, 2000)
            }
        }
    }
}
