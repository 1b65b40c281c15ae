import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The strip at the top of the main window's content: offline, slow network
// or back online, as the banner model says. It grows to 42 px for a banner
// and shrinks to nothing without one. Offline and back online are the
// connectivity notice, made anew for each banner type: it fades in, and one
// with a display time (back online) fades out at its end and then ends the
// banner; the slow one is the network quality notice with its close
// control.
Item {
    id: strip

    // A ConnectivityBannerModel; none: the strip stays closed.
    property var model: null
    readonly property string bannerType: model !== null ? model.bannerType : "none"
    readonly property bool open: bannerType !== "none"

    implicitHeight: open ? 42 : 0
    clip: true

    Behavior on implicitHeight {
        NumberAnimation {
            duration: 300
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    // One element per banner type, so that a new type is a new notice with
    // its own entrance and timer.
    Repeater {
        model: strip.open && strip.bannerType !== "slow" ? [strip.bannerType] : []

        ConnectivityNotice {
            objectName: "connectivityStrip"
            // Kept at full height while the strip shrinks, so the words do
            // not squeeze.
            width: strip.width
            height: 42
            background: strip.model !== null && strip.model.background !== "" ? strip.model.background
                                                                              : "transparent"
            foreground: "#FFFFFF"
            icon: strip.model !== null ? strip.model.icon : ""
            message: strip.model !== null ? strip.model.text : ""
            autoDismissAfterMs: strip.model !== null ? strip.model.displayMs : 0
            onDismissed: strip.model.dismiss(false)
        }
    }
    // The slow network's banner, which the user may close.
    NetworkQualityNotice {
        width: strip.width
        height: 42
        visible: strip.open && strip.bannerType === "slow"
        quality: strip.model !== null && strip.model.quality !== undefined ? strip.model.quality : "unknown"
        dismissHandler: () => strip.model.dismiss(true)
    }
}
