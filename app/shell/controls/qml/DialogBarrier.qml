import QtQuick
import Ovelin.Shell

// The barrier behind a modal dialog (its `Overlay.modal`), in the dialog
// barrier colour. While one shows, the pages under it are covered: a route
// focus scope leaves the focus with the dialog.
Rectangle {
    readonly property bool isDialogBarrier: true

    color: Styles.dialogBarrier
}
