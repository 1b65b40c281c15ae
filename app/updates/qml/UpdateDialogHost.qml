import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// Shows the update dialog or the ready dialog that an UpdateDialogs has
// open: modal over the dialog barrier, entering and leaving in 220 ms; the
// update dialog's barrier blurs what lies behind it. A click outside or
// Escape closes it with false, except a critical update's dialog, which
// only its own buttons leave.
Item {
    id: host

    property QtObject dialogs: null
    // The window's content behind the dialogs.
    property Item backdrop: null
    readonly property QtObject dialogModel: dialogs !== null ? dialogs.dialog : null
    readonly property string kind: dialogs !== null ? dialogs.kind : ""
    readonly property alias popup: popup

    onDialogModelChanged: {
        if (dialogModel !== null)
            popup.open()
        else
            popup.close()
    }

    Popup {
        id: popup

        objectName: "updateDialogPopup"
        parent: Overlay.overlay
        modal: true
        focus: true
        closePolicy: host.kind === "update" && host.dialogModel !== null && !host.dialogModel.dismissible
                     ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
        width: Math.min(host.kind === "ready" ? 400 : 440, parent !== null ? parent.width - 48 : 440)
        x: parent !== null ? (parent.width - width) / 2 : 0
        y: parent !== null ? Math.max(24, (parent.height - height) / 2) : 0
        padding: 0
        background: Item {}
        Overlay.modal: DialogBarrier {
            objectName: "updateDialogBarrier"
            blurSource: host.kind === "update" ? host.backdrop : null
        }
        readonly property DialogTransition presentation: DialogTransition { popup: popup }
        enter: presentation.enter
        exit: presentation.exit
        // Closed from outside: the dialog's own dismissal.
        onClosed: { if (host.dialogs !== null && host.dialogModel !== null) host.dialogs.dismiss() }

        contentItem: Loader {
            Accessible.role: Accessible.Dialog
            Accessible.name: host.kind === "ready" ? "Update ready dialog" : "Update dialog"
            active: host.dialogModel !== null
            sourceComponent: host.kind === "ready" ? readyCard : updateCard
        }
    }

    Component {
        id: updateCard
        UpdateDialog {
            objectName: "updateDialog"
            model: host.dialogModel
        }
    }
    Component {
        id: readyCard
        UpdateReadyDialog {
            objectName: "updateReadyDialog"
            version: host.dialogModel !== null ? host.dialogModel.version : ""
            message: host.dialogModel !== null ? host.dialogModel.message : ""
            installLabel: host.dialogModel !== null ? host.dialogModel.actionLabel : ""
            onCompleted: install => host.dialogModel.choose(install)
        }
    }
}
