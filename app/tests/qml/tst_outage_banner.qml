import QtQuick
import QtTest
import Ovelin.App

// The main window's outage banner over a model that records what the
// banner asks: each severity's alert, the status-page action only when the
// model offers one, the close control only for a notice that may be
// closed, nothing while the model shows nothing. Renders in the artifacts
// folder.
Item {
    id: stage
    width: 420
    height: 160

    QtObject {
        id: outageModel

        property bool shown: false
        property string alertType: "info"
        property string icon: ""
        property string message: ""
        property string actionLabel: ""
        property bool closable: false
        property int opened: 0
        property int closed: 0

        function show(type, glyph, words, action, canClose) {
            alertType = type
            icon = glyph
            message = words
            actionLabel = action
            closable = canClose
            shown = true
        }
        function openStatusPage() { opened += 1 }
        function close() { closed += 1; shown = false }
    }

    OutageBanner {
        id: banner
        model: outageModel
    }

    TestCase {
        name: "OutageBanner"
        when: windowShown

        function init() {
            outageModel.shown = false
            outageModel.opened = 0
            outageModel.closed = 0
        }

        function test_each_severity_shows_its_alert_data() {
            return [
                {tag: "critical_with_action", type: "danger", glyph: "\ue000", action: "View status", closable: true,
                 words: "Dictation is degraded. We're working on it."},
                {tag: "major_persistent", type: "danger", glyph: "\ue000", action: "", closable: false,
                 words: "Scheduled maintenance until 02:00."},
                {tag: "minor", type: "warning", glyph: "\ue002", action: "", closable: true,
                 words: "Some history pages may load slowly."},
                {tag: "restored", type: "success", glyph: "\ue86c", action: "", closable: true,
                 words: "System restored - all functions back to normal"},
                {tag: "celebration_labelled", type: "success", glyph: "\uea65", action: "See the news", closable: true,
                 words: "New: faster dictation."},
                {tag: "unknown", type: "info", glyph: "\ue88e", action: "", closable: true,
                 words: "<b>Not markup</b>"},
            ]
        }
        function test_each_severity_shows_its_alert(data) {
            outageModel.show(data.type, data.glyph, data.words, data.action, data.closable)
            tryCompare(banner, "visible", true, 2000)
            compare(banner.width, 375)
            compare(banner.type, data.type)
            compare(findChild(banner, "alertTitle").text, data.words)
            compare(findChild(banner, "alertTitle").textFormat, Text.PlainText)
            compare(findChild(banner, "markGlyph").text, data.glyph)
            compare(findChild(banner, "alertAction").visible, data.action !== "")
            compare(findChild(banner, "alertClose").visible, data.closable)
            // In place once it has slid in from above.
            tryCompare(banner, "slide", 0, 2000)
            grabImage(stage).save(fixture.artifactsDir + "/connectivity_outage_" + data.tag + ".png")
        }

        function test_the_action_and_the_close_reach_the_model() {
            outageModel.show("danger", "\ue000", "Dictation is degraded", "View status", true)
            tryCompare(banner, "visible", true, 2000)
            tryCompare(banner, "slide", 0, 2000)
            mouseClick(findChild(banner, "alertAction"))
            compare(outageModel.opened, 1)
            mouseClick(findChild(banner, "alertClose"))
            compare(outageModel.closed, 1)
            // It slides out with the notice's words, then goes.
            compare(banner.visible, true)
            compare(findChild(banner, "alertTitle").text, "Dictation is degraded")
            tryCompare(banner, "visible", false, 2000)
            compare(banner.slide, 1)
        }
    }
}
