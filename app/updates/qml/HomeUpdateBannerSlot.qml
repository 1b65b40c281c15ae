import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The home screen's slot for update news over its model (HomeUpdateBanner):
// nothing (no space taken), one update banner, or the ready banner's
// "installing" row once its install runs.
Item {
    id: slot

    property var model: null
    readonly property bool showing: model !== null && model.shown
    readonly property bool installing: showing && model.installing

    implicitWidth: 480
    implicitHeight: !showing ? 0 : installing ? installingRow.implicitHeight : banner.implicitHeight
    visible: showing

    UpdateBanner {
        id: banner

        objectName: "homeUpdateBanner"
        width: parent.width
        visible: slot.showing && !slot.installing
        message: slot.showing ? slot.model.message : ""
        actionLabel: slot.showing ? slot.model.actionLabel : ""
        semanticsLabel: slot.showing ? slot.model.semanticsLabel : ""
        actionSemanticsLabel: slot.showing ? slot.model.actionSemanticsLabel : ""
        tone: slot.showing ? slot.model.tone : "accent"
        busy: slot.showing && slot.model.busy
        action: slot.showing && slot.model.actionLabel !== "" ? () => slot.model.act() : null
        dismissHandler: slot.showing && slot.model.dismissible ? () => slot.model.dismiss() : null
    }

    Row {
        id: installingRow

        objectName: "homeUpdateInstalling"
        visible: slot.installing
        spacing: 10
        Accessible.role: Accessible.StatusBar
        Accessible.name: "Installing update. The app will restart automatically."

        BusyIndicator {
            width: 18
            height: 18
            running: installingRow.visible
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Installing update\u2026 The app will restart automatically."
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: "#1A1A1A"
        }
    }
}
