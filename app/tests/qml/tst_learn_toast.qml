import QtQuick
import QtTest
import Ovelin.App
import Ovelin.Shell

// The toast a learned correction shows when the overlay cannot: its title,
// the learn's words and an "Undo" that takes the entry back out of the
// dictionary and closes the toast. The render is kept in the artifacts
// folder.
Item {
    id: stage
    width: 560
    height: 200

    Rectangle {
        anchors.fill: parent
        color: "#F4F5F7"
    }
    ToastOverlay {
        id: toasts
        presenter: learnToastWorld.presenter
    }

    TestCase {
        name: "LearnToast"
        when: windowShown

        function snackbar() {
            return findChild(toasts, "snackbar")
        }

        function test_the_learn_toast_offers_undo_which_takes_the_entry_back() {
            learnToastWorld.learn("Pt hypertention.", "Pt hypertension.")
            tryVerify(() => snackbar() !== null, 2000, "no toast for the learn")
            compare(learnToastWorld.entries(), ["hypertention>hypertension"])
            const bar = snackbar()
            compare(findChild(bar, "alertTitle").text, "Added to dictionary")
            compare(findChild(bar, "alertMessage").text, "Learned 'hypertention' \u2192 'hypertension'")
            const undo = findChild(bar, "alertAction")
            verify(undo.visible)
            compare(undo.label, "Undo")
            waitForRendering(stage)
            grabImage(stage).save(learnToastWorld.artifactsDir + "/learn_toast_undo.png")

            mouseClick(undo)
            tryVerify(() => learnToastWorld.entries().length === 0, 2000, "Undo left the entry")
            tryVerify(() => snackbar() === null, 2000, "the toast stayed after Undo")
        }
    }
}
