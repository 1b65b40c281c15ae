import QtQuick
import QtTest
import Ovelin.App

// The update dialog's card in each view over a stand-in of its model (what
// shows and what is hidden, the notes' box capped in height, presses
// reaching the model), one card moving from view to view, and the host:
// the ready card for a ready dialog, a click outside dismissing an
// optional update's dialog but not a critical one's. Renders in the
// artifacts folder.
Item {
    id: stage
    width: 720
    height: 640

    QtObject {
        id: dialogModel

        property string view: "info"
        property string title: ""
        property string versionChip: "v1.1.0"
        property string sizeText: ""
        property bool dismissible: true
        property string warning: ""
        property bool hasReleaseNotes: false
        property string releaseNotes: ""
        property string primaryLabel: ""
        property string secondaryLabel: ""
        property string message: ""
        property real progress: -1
        property string progressLeft: ""
        property string progressRight: ""
        property int primaries: 0
        property int secondaries: 0
        property int dismissals: 0

        function primary() { primaries += 1 }
        function secondary() { secondaries += 1 }
        function dismiss() { dismissals += 1 }
    }

    QtObject {
        id: readyModel

        property string version: "1.2.0"
        property string message: "Version 1.2.0 is installed and ready. Relaunch to start using it; it only takes a moment."
        property string actionLabel: "Relaunch to update"
        property var choices: []

        function choose(action) { choices = choices.concat([action]) }
    }

    QtObject {
        id: dialogs

        property QtObject dialog: null
        property string kind: ""
        property int dismissals: 0

        function dismiss() {
            dismissals += 1
            if (kind === "update" && !dialog.dismissible)
                return
            dialog = null
            kind = ""
        }
    }

    Component {
        id: cardComponent
        UpdateDialog {}
    }

    Rectangle {
        id: page
        anchors.fill: parent
        color: "#E7EAFD"
        Text { x: 40; y: 40; text: "The page behind the dialog"; font.pixelSize: 28 }
    }

    UpdateDialogHost {
        id: host
        anchors.fill: parent
        dialogs: dialogs
        backdrop: page
    }

    TestCase {
        name: "UpdateDialogs"
        when: windowShown

        function set(fields) {
            const defaults = {view: "info", title: "", sizeText: "", dismissible: true, warning: "",
                              hasReleaseNotes: false, releaseNotes: "", primaryLabel: "", secondaryLabel: "",
                              message: "", progress: -1, progressLeft: "", progressRight: ""}
            for (const key in defaults)
                dialogModel[key] = fields[key] !== undefined ? fields[key] : defaults[key]
            dialogModel.primaries = 0
            dialogModel.secondaries = 0
            dialogModel.dismissals = 0
        }

        function card() {
            const item = createTemporaryObject(cardComponent, stage, {model: dialogModel, x: 20, y: 20})
            verify(item !== null)
            return item
        }

        function shown(item, name) {
            const child = findChild(item, name)
            verify(child !== null, name)
            return child.visible
        }

        function init() {
            dialogs.dialog = null
            dialogs.kind = ""
            dialogs.dismissals = 0
            readyModel.choices = []
        }

        function test_each_view_data() {
            return [
                {tag: "offer", fields: {title: "Update Available", sizeText: "12.3 MB", hasReleaseNotes: true,
                                         releaseNotes: "Faster start.\nFewer dropped words.",
                                         primaryLabel: "Update Now", secondaryLabel: "Later"},
                 visible: ["closeUpdateDialog", "updateSize", "whatsNewHeading", "releaseNotes",
                           "updateDialogPrimary", "updateDialogSecondary", "versionChip"],
                 hidden: ["requiredWarning", "updateDownloadingView", "updateInstallingView",
                          "updateDialogMessage"]},
                {tag: "required", fields: {title: "Update Required", dismissible: false,
                                            warning: "This update is required to continue using the app.",
                                            primaryLabel: "Update Now"},
                 visible: ["requiredWarning", "updateDialogPrimary"],
                 hidden: ["closeUpdateDialog", "updateSize", "whatsNewHeading", "releaseNotes",
                          "updateDialogSecondary"]},
                {tag: "downloading", fields: {view: "downloading", title: "Downloading update...", progress: 1 / 3,
                                               progressLeft: "1.0 MB / 3.0 MB", progressRight: "33%",
                                               secondaryLabel: "Cancel"},
                 visible: ["updateDownloadingView", "updateDialogSecondary", "versionChip"],
                 hidden: ["updateInfoView", "closeUpdateDialog", "updateDialogPrimary", "updateInstallingView"]},
                {tag: "preparing", fields: {view: "downloading", title: "Downloading update...",
                                             progressLeft: "Preparing download…", dismissible: false},
                 visible: ["updateDownloadingView"],
                 hidden: ["updateDialogButtons", "updateInfoView"]},
                {tag: "installing", fields: {view: "installing", title: "Installing update...",
                                              message: "The app will restart shortly."},
                 visible: ["updateInstallingView", "updateDialogMessage"],
                 hidden: ["updateDialogButtons", "updateDialogTitle", "updateDownloadingView"]},
                {tag: "error", fields: {view: "error", title: "Download Failed",
                                         message: "Failed to launch the installer. Please try again.",
                                         primaryLabel: "Retry", secondaryLabel: "Close"},
                 visible: ["updateDialogMessage", "updateDialogPrimary", "updateDialogSecondary"],
                 hidden: ["versionChip", "updateDownloadingView", "updateInfoView", "closeUpdateDialog"]},
            ]
        }
        function test_each_view(data) {
            set(data.fields)
            const item = card()
            for (const name of data.visible)
                verify(shown(item, name), name + " shown")
            for (const name of data.hidden)
                verify(!shown(item, name), name + " hidden")
            // The card holds its content: nothing runs past its edges.
            const content = findChild(item, "updateDialogContent")
            verify(content.height + 56 <= item.height + 0.5)
            verify(item.width >= 440)
            if (data.fields.view === "downloading") {
                const bar = findChild(item, "downloadProgress")
                compare(bar.indeterminate, data.fields.progress === undefined)
                compare(findChild(item, "progressLeft").text, data.fields.progressLeft)
            }
            if (data.fields.view === "installing") {
                // The install's title stands centred in the card.
                const title = findChild(item, "installingTitle")
                const centre = title.mapToItem(item, title.width / 2, 0).x
                verify(Math.abs(centre - item.width / 2) < 2, "title centred at " + centre)
            }
            tryCompare(content, "opacity", 1)
            grabImage(item).save(fixture.artifactsDir + "/updates_dialog_" + data.tag + ".png")
            if (data.fields.primaryLabel) {
                mouseClick(findChild(item, "updateDialogPrimary"))
                compare(dialogModel.primaries, 1)
            }
            if (data.fields.secondaryLabel) {
                mouseClick(findChild(item, "updateDialogSecondary"))
                compare(dialogModel.secondaries, 1)
            }
        }

        // One card as its model moves from view to view: the buttons of
        // each view show, also after a view without any (a required
        // update's download and install) hid the row.
        function test_a_change_of_view_data() {
            const required = {title: "Update Required", dismissible: false,
                              warning: "This update is required to continue using the app.",
                              primaryLabel: "Update Now"}
            const downloading = {view: "downloading", title: "Downloading update...", dismissible: false,
                                 progressLeft: "Preparing download…"}
            const installing = {view: "installing", title: "Installing update...", dismissible: false,
                                message: "The app will restart shortly."}
            const failed = {view: "error", title: "Download Failed", dismissible: false,
                            message: "Failed to download or verify the update. Please check your connection and try again.",
                            primaryLabel: "Retry", secondaryLabel: "Close"}
            const both = ["updateDialogPrimary", "updateDialogSecondary"]
            return [
                {tag: "required: the download fails",
                 steps: [[required, ["updateDialogPrimary"]], [downloading, []], [failed, both]]},
                {tag: "required: the installer does not start",
                 steps: [[required, ["updateDialogPrimary"]], [downloading, []], [installing, []],
                         [Object.assign({}, failed, {message: "Failed to launch the installer. Please try again."}), both]]},
                {tag: "optional: retried, failing again",
                 steps: [[{title: "Update Available", primaryLabel: "Update Now", secondaryLabel: "Later"}, both],
                         [{view: "downloading", title: "Downloading update...", secondaryLabel: "Cancel"},
                          ["updateDialogSecondary"]],
                         [Object.assign({}, failed, {dismissible: true}), both],
                         [Object.assign({}, downloading, {dismissible: true, secondaryLabel: "Cancel"}),
                          ["updateDialogSecondary"]],
                         [Object.assign({}, failed, {dismissible: true}), both]]},
            ]
        }
        function test_a_change_of_view(data) {
            set(data.steps[0][0])
            const item = card()
            const row = findChild(item, "updateDialogButtons")
            for (const [fields, buttons] of data.steps) {
                set(fields)
                const view = fields.view !== undefined ? fields.view : "info"
                compare(item.view, view)
                compare(row.visible, buttons.length > 0, view + ": the button row")
                for (const name of ["updateDialogPrimary", "updateDialogSecondary"])
                    compare(shown(item, name), buttons.indexOf(name) >= 0, view + ": " + name)
            }
            tryCompare(findChild(item, "updateDialogContent"), "opacity", 1)
            grabImage(item).save(fixture.artifactsDir + "/updates_dialog_after_" + data.tag.replace(/[^a-z]+/g, "_") + ".png")
            mouseClick(findChild(item, "updateDialogPrimary"))
            compare(dialogModel.primaries, 1)
            mouseClick(findChild(item, "updateDialogSecondary"))
            compare(dialogModel.secondaries, 1)
        }

        function test_long_notes_scroll_inside_a_capped_box() {
            let notes = ""
            for (let i = 0; i < 40; ++i)
                notes += "Line " + i + " of the notes.\n"
            set({title: "Update Available", hasReleaseNotes: true, releaseNotes: notes, primaryLabel: "Update Now",
                 secondaryLabel: "Later"})
            const item = card()
            compare(findChild(item, "releaseNotes").height, 160)
            verify(item.height < 520)
            tryCompare(findChild(item, "updateDialogContent"), "opacity", 1)
            grabImage(item).save(fixture.artifactsDir + "/updates_dialog_long_notes.png")
            mouseClick(findChild(item, "closeUpdateDialog"))
            compare(dialogModel.dismissals, 1)
        }

        function test_the_host_dismisses_an_optional_update_outside_but_not_a_critical_one() {
            set({title: "Update Available", primaryLabel: "Update Now", secondaryLabel: "Later"})
            dialogs.kind = "update"
            dialogs.dialog = dialogModel
            tryVerify(() => host.popup.opened)
            const card = findChild(host.popup.contentItem, "updateDialog")
            verify(card !== null)
            mouseClick(stage, 5, 5)
            tryVerify(() => !host.popup.visible)
            compare(dialogs.dismissals, 1)
            compare(dialogs.dialog, null)

            set({title: "Update Required", dismissible: false, primaryLabel: "Update Now"})
            dialogs.kind = "update"
            dialogs.dialog = dialogModel
            tryVerify(() => host.popup.opened)
            mouseClick(stage, 5, 5)
            keyClick(Qt.Key_Escape)
            wait(50)
            verify(host.popup.opened)
            tryCompare(host.popup, "opacity", 1)
            tryCompare(findChild(host.popup.contentItem, "updateDialogContent"), "opacity", 1)
            grabImage(stage).save(fixture.artifactsDir + "/updates_dialog_required_modal.png")
            compare(dialogs.dismissals, 1)
            dialogs.dialog = null
            tryVerify(() => !host.popup.visible)
        }

        // The dialog grows about its centre 35 % of the half-height above
        // the middle as it comes, and leaves through its exit: still shown
        // once closed, until the exit ends.
        function test_the_dialog_enters_and_leaves_through_the_dialog_transition() {
            set({title: "Update Available", primaryLabel: "Update Now", secondaryLabel: "Later"})
            dialogs.kind = "update"
            dialogs.dialog = dialogModel
            tryVerify(() => host.popup.opened)
            const frame = host.popup.contentItem.parent
            compare(frame.transform.length, 1)
            const scale = frame.transform[0]
            fuzzyCompare(scale.origin.x, host.popup.width / 2, 0.5)
            fuzzyCompare(scale.origin.y, host.popup.height / 2 * 0.65, 0.5)
            tryCompare(scale, "xScale", 1)
            dialogs.dialog = null
            verify(host.popup.visible, "the dialog went without its exit")
            tryVerify(() => !host.popup.visible)
        }

        // The update dialog's barrier blurs the page behind it (where the
        // renderer draws shader effects); the ready dialog's does not.
        function test_the_update_dialog_blurs_what_lies_behind_data() {
            return [{tag: "update", model: dialogModel, blurred: true},
                    {tag: "ready", model: readyModel, blurred: false}]
        }
        function test_the_update_dialog_blurs_what_lies_behind(data) {
            set({title: "Update Available", primaryLabel: "Update Now", secondaryLabel: "Later"})
            dialogs.kind = data.tag
            dialogs.dialog = data.model
            tryVerify(() => host.popup.opened)
            let barrier = null
            const layer = host.popup.parent
            for (let i = 0; i < layer.children.length; ++i) {
                if (layer.children[i].objectName === "updateDialogBarrier" && layer.children[i].visible)
                    barrier = layer.children[i]
            }
            verify(barrier !== null, "the dialog's barrier")
            compare(barrier.blurSource, data.blurred ? page : null)
            const shaders = barrier.GraphicsInfo.api !== GraphicsInfo.Software
            compare(barrier.blurring, data.blurred && shaders)
            const blur = findChild(barrier, "dialogBackdropBlur")
            compare(blur.visible, data.blurred && shaders)
            if (blur.visible) {
                compare(blur.deviation, 4)
                compare(blur.width, page.width)
            }
            tryCompare(host.popup, "opacity", 1)
            grabImage(stage).save(fixture.artifactsDir + "/updates_dialog_backdrop_" + data.tag + ".png")
            dialogs.dialog = null
            dialogs.kind = ""
            tryVerify(() => !host.popup.visible)
        }

        // The ready card for a ready dialog, its choice passed on.
        function test_the_host_shows_the_ready_card_and_passes_its_choice() {
            dialogs.kind = "ready"
            dialogs.dialog = readyModel
            tryVerify(() => host.popup.opened)
            const card = findChild(host.popup.contentItem, "updateReadyDialog")
            verify(card !== null)
            compare(card.message, readyModel.message)
            const install = findChild(card, "installButton")
            compare(install.label, "Relaunch to update")
            tryCompare(host.popup, "opacity", 1)
            // The whole window: the card over the dialog barrier.
            grabImage(stage).save(fixture.artifactsDir + "/updates_ready_relaunch.png")
            mouseClick(install)
            compare(readyModel.choices, [true])
            dialogs.dialog = null
            tryVerify(() => !host.popup.visible)
        }
    }
}
