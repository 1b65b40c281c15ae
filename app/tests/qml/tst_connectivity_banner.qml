import QtQuick
import QtTest
import Ovelin.App

// The connectivity strip over a model that records what the strip asks:
// each banner's words and colour, the strip opening to 42 px and closing
// to nothing, the slow banner's close control, the back-online banner
// ending itself, the offline one staying. Renders in the artifacts folder.
Item {
    id: stage
    width: 800
    height: 120

    QtObject {
        id: bannerModel

        property string bannerType: "none"
        property string text: ""
        property string quality: "unknown"
        property string background: ""
        property string icon: ""
        property bool closable: false
        property int displayMs: 0
        property var dismissals: []

        function show(type, words, colour, canClose, display, measured) {
            text = words
            quality = measured !== undefined ? measured : "unknown"
            background = colour
            closable = canClose
            displayMs = display
            bannerType = type
        }
        function dismiss(manual) {
            dismissals = dismissals.concat([manual])
            bannerType = "none"
        }
    }

    ConnectivityBanner {
        id: strip
        width: stage.width
        model: bannerModel
    }

    TestCase {
        name: "ConnectivityBanner"
        when: windowShown

        function init() {
            bannerModel.dismissals = []
            bannerModel.show("none", "", "", false, 0)
            tryCompare(strip, "height", 0, 2000)
        }

        function test_each_banner_opens_the_strip_with_its_words_data() {
            return [
                {tag: "offline", type: "offline", colour: "#BB1411", closable: false,
                 words: "You're offline, so some features won't load. Try switching networks."},
                {tag: "slow", type: "slow", colour: "#CC7A00", closable: true,
                 words: "Poor network connection detected. Try switching networks."},
                {tag: "back_online", type: "backOnline", colour: "#479E4C", closable: false,
                 words: "You're back online!"},
            ]
        }
        function test_each_banner_opens_the_strip_with_its_words(data) {
            bannerModel.show(data.type, data.words, data.colour, data.closable, 0, "poor")
            tryCompare(strip, "height", 42, 2000)
            // The slow banner is the network quality notice, with its words
            // by the measured quality and its close control.
            const shown = data.type === "slow" ? findChild(strip, "networkQualityNotice")
                                               : findChild(strip, "connectivityStrip")
            verify(shown.visible)
            const words = findChild(shown, data.type === "slow" ? "networkQualityText" : "connectivityText")
            compare(words.text, data.words)
            compare(shown.color, Qt.color(data.colour))
            compare(findChild(strip, "dismissIconButton").visible, data.closable)
            wait(0)
            grabImage(stage).save(fixture.artifactsDir + "/connectivity_" + data.tag + ".png")
        }

        function test_the_slow_banner_closes_by_the_user() {
            bannerModel.show("slow", "", "#CC7A00", true, 0, "unknown")
            tryCompare(strip, "height", 42, 2000)
            compare(findChild(strip, "networkQualityText").text, "Checking network quality…")
            mouseClick(findChild(strip, "dismissIconButton"))
            compare(bannerModel.dismissals, [true])
            tryCompare(strip, "height", 0, 2000)
        }

        function test_back_online_ends_itself_and_offline_stays() {
            bannerModel.show("backOnline", "You're back online!", "#479E4C", false, 300)
            tryCompare(bannerModel, "dismissals", [false], 3000)
            tryCompare(strip, "height", 0, 2000)

            bannerModel.dismissals = []
            bannerModel.show("offline", "You're offline, so some features won't load. Try switching networks.",
                             "#BB1411", false, 0)
            tryCompare(strip, "height", 42, 2000)
            // Nothing counts down: only the connection's return ends it.
            compare(strip.displayTimer.running, false)
            compare(bannerModel.dismissals, [])
        }
    }
}
