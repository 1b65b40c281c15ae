import QtQuick
import QtTest
import Ovelin.App

// The home page's update slot over a stand-in of its model: nothing and no
// space for no news, each banner with its button and close control as the
// model says, presses reaching the model, the ready banner's installing
// row. Renders in the artifacts folder.
Item {
    id: stage
    width: 720
    height: 140

    QtObject {
        id: bannerModel

        property bool shown: false
        property string message: ""
        property string actionLabel: ""
        property string semanticsLabel: ""
        property string actionSemanticsLabel: ""
        property string tone: "accent"
        property bool dismissible: false
        property bool readyToInstall: false
        property bool busy: false
        property bool installing: false
        property int acts: 0
        property int dismissals: 0

        function act() { acts += 1 }
        function dismiss() { dismissals += 1 }
    }

    HomeUpdateBannerSlot {
        id: slot
        x: 16
        y: 16
        width: stage.width - 32
        model: bannerModel
    }

    TestCase {
        name: "HomeUpdateBanners"
        when: windowShown

        function show(row) {
            bannerModel.message = row.message
            bannerModel.actionLabel = row.action
            bannerModel.semanticsLabel = row.message
            bannerModel.actionSemanticsLabel = row.actionSemantics || ""
            bannerModel.tone = row.tone
            bannerModel.dismissible = row.dismissible
            bannerModel.readyToInstall = row.ready || false
            bannerModel.busy = false
            bannerModel.installing = false
            bannerModel.shown = true
        }

        function init() {
            bannerModel.shown = false
            bannerModel.acts = 0
            bannerModel.dismissals = 0
        }

        function test_no_news_takes_no_space() {
            compare(slot.height, 0)
            verify(!slot.visible)
        }

        function test_each_banner_data() {
            return [
                {tag: "required", message: "A required update is available. Please update to continue.",
                 action: "Update Now", actionSemantics: "Open the required update dialog", tone: "danger",
                 dismissible: true},
                {tag: "managed", message: "Your IT administrator must deploy the required update.", action: "",
                 tone: "danger", dismissible: false},
                {tag: "failure", message: "The update could not be downloaded or verified.", action: "Retry",
                 actionSemantics: "Retry update", tone: "danger", dismissible: false},
                {tag: "ready", message: "Version 1.1.0 is ready to install", action: "Restart & Update",
                 actionSemantics: "Restart and update to version 1.1.0", tone: "accent", dismissible: true,
                 ready: true},
                {tag: "relaunch", message: "Version 1.2.0 is ready. Relaunch to finish updating.",
                 action: "Relaunch to update", tone: "accent", dismissible: true},
                {tag: "relaunch_required",
                 message: "Required update 1.2.0 is ready. Ovelin Dareduziv will restart as soon as no dictation is in progress.",
                 action: "Relaunch to update", tone: "danger", dismissible: false},
                {tag: "installing_required",
                 message: "Installing required update… Ovelin Dareduziv will restart automatically when it is ready.",
                 action: "", tone: "danger", dismissible: false},
            ]
        }
        function test_each_banner(data) {
            show(data)
            verify(slot.height > 0)
            const banner = findChild(slot, "homeUpdateBanner")
            verify(banner.visible)
            compare(banner.message, data.message)
            compare(banner.tone, data.tone)
            const action = findChild(banner, "bannerAction")
            compare(action.visible, data.action !== "")
            const close = findChild(banner, "bannerDismiss")
            compare(close.visible, data.dismissible)
            compare(close.children[0].Accessible.name, "Dismiss update notification")
            // Danger: a warning sign, the text in the error colour on a
            // tinted card. Accent: an information sign in the primary
            // colour on the plain surface.
            const danger = data.tone === "danger"
            const icon = findChild(banner, "bannerToneIcon")
            verify(icon.visible)
            compare(icon.text, danger ? "\ue002" : "\ue88e")
            const toneColour = danger ? "#BB1411" : "#1132EE"
            verify(Qt.colorEqual(icon.color, toneColour), "icon " + icon.color)
            verify(Qt.colorEqual(findChild(banner, "bannerMessage").color, toneColour))
            const card = findChild(banner, "updateBannerBody")
            compare(Qt.colorEqual(card.color, "#FFFFFF"), !danger)
            // The banner slides into place once (350 ms) before it is pressed.
            wait(400)
            // In its place also when an earlier banner's text was shown.
            compare(findChild(banner, "updateBannerBody").y, 0)
            grabImage(stage).save(fixture.artifactsDir + "/updates_banner_" + data.tag + ".png")
            if (data.action !== "") {
                mouseClick(action)
                compare(bannerModel.acts, 1)
            }
            if (data.dismissible) {
                mouseClick(close)
                compare(bannerModel.dismissals, 1)
            }
        }

        function test_the_ready_banner_turns_into_the_installing_row() {
            show({message: "Version 1.1.0 is ready to install", action: "Restart & Update", tone: "accent",
                  dismissible: true, ready: true})
            bannerModel.installing = true
            const row = findChild(slot, "homeUpdateInstalling")
            tryVerify(() => row.visible)
            verify(!findChild(slot, "homeUpdateBanner").visible)
            compare(slot.height, row.implicitHeight)
            wait(50)
            grabImage(stage).save(fixture.artifactsDir + "/updates_banner_installing.png")
            // An install that did not start: the button is back.
            bannerModel.installing = false
            tryVerify(() => findChild(slot, "homeUpdateBanner").visible)
        }
    }
}
