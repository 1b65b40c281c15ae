import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// Shows the rating dialog of a SessionRatingDialogs while it has one open:
// modal, dismissible by Escape or a click outside (no rating then). Each
// opening puts the keyboard on one of the dialog's controls.
Item {
    id: host

    property QtObject dialogs: null
    readonly property QtObject dialogModel: dialogs !== null ? dialogs.dialog : null
    readonly property alias popup: popup

    onDialogModelChanged: {
        if (dialogModel !== null)
            popup.open()
        else
            popup.close()
    }

    // Named by its title, which follows the sentiment chosen.
    DialogName {
        popup: host.popup
        name: host.dialogModel !== null ? host.dialogModel.title : ""
    }

    Popup {
        id: popup

        objectName: "ratingDialogPopup"
        parent: Overlay.overlay
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        width: Math.min(560, parent !== null ? parent.width - 48 : 560)
        x: parent !== null ? (parent.width - width) / 2 : 0
        y: parent !== null ? Math.max(24, (parent.height - height) / 2) : 0
        padding: 0
        background: Item {}
        Overlay.modal: DialogBarrier {}
        // Closed from outside: the dialog's own cancel.
        onClosed: { if (host.dialogs !== null && host.dialogModel !== null) host.dialogs.dismiss() }
        // The popup takes the keyboard on itself, which names nothing; the
        // dialog may be made before or after the opening.
        onOpened: content.giveKeyboard()

        contentItem: Loader {
            id: content
            function giveKeyboard() {
                if (item !== null && popup.opened)
                    item.takeKeyboard()
            }
            onLoaded: giveKeyboard()
            active: host.dialogModel !== null
            sourceComponent: RateDareduzivDialog {
                objectName: "rateDareduzivDialog"
                model: host.dialogModel
            }
        }
    }
}
