import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The Autofill practice's box: "Autofill" with the clear button while
// listening or a busy mark while mapping, and the phase's line (the live
// transcript while waiting or listening), scrolled to its end.
Rectangle {
    id: box

    // "waiting", "listening", "mapping", "filled" or "failed".
    property string phase: "waiting"
    property string transcript: ""

    signal clearClicked()

    readonly property string status: phase === "mapping" ? "Filling the fields\u2026"
        : phase === "filled" ? "Each value went into its field. Unmentioned fields kept their defaults."
        : phase === "failed" ? "Couldn't fill the fields right now. You can still finish the tour."
        : transcript

    objectName: "autofillBox"
    visible: phase !== "waiting"
    radius: 10
    color: "#EEF3FF"
    border.width: 1
    border.color: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.4)

    Row {
        id: header
        x: 12
        y: 10
        spacing: 6
        Text { text: "\ue65f"; font.family: Styles.iconFont; font.pixelSize: 16; color: Styles.primary }
        Text { text: "Autofill"; font.pixelSize: 14; font.bold: true; color: Styles.primary }
    }
    AppIconButton {
        objectName: "autofillClear"
        visible: box.phase === "listening"
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 4
        icon: "\ue5cd"
        size: "small"
        tooltip: "Clear Autofill speech"
        action: function() { box.clearClicked() }
    }
    BusyIndicator {
        objectName: "autofillBusy"
        visible: box.phase === "mapping"
        running: visible
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 10
        width: 14
        height: 14
    }
    Flickable {
        id: scroll
        x: 12
        y: 36
        width: parent.width - 24
        height: parent.height - 44
        clip: true
        contentHeight: statusText.implicitHeight
        contentY: Math.max(0, contentHeight - height)
        Text {
            id: statusText
            objectName: "autofillStatus"
            width: scroll.width
            text: box.status
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Styles.onSurface
        }
    }
}
