import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The strip at the top of the main window's content: offline, slow network
// or back online, as the banner model says. It grows to 42 px for a banner
// and shrinks to nothing without one; a banner with a display time ends
// itself, the slow one is the network quality notice with its close
// control.
Item {
    id: strip

    // A ConnectivityBannerModel; none: the strip stays closed.
    property var model: null
    readonly property string bannerType: model !== null ? model.bannerType : "none"
    readonly property bool open: bannerType !== "none"
    readonly property alias displayTimer: display

    implicitHeight: open ? 42 : 0
    clip: true

    Behavior on implicitHeight {
        NumberAnimation {
            duration: 300
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    Rectangle {
        id: banner

        objectName: "connectivityStrip"
        // Kept at full height while the strip shrinks, so the words do not
        // squeeze.
        width: strip.width
        height: 42
        visible: strip.open && strip.bannerType !== "slow"
        color: strip.model !== null && strip.model.background !== "" ? strip.model.background : "transparent"

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 10

            Text {
                objectName: "connectivityIcon"
                text: strip.model !== null ? strip.model.icon : ""
                font.family: Styles.iconFont
                font.pixelSize: 18
                color: "#FFFFFF"
            }
            Text {
                objectName: "connectivityText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: strip.model !== null ? strip.model.text : ""
                elide: Text.ElideRight
                font.pixelSize: Styles.typography.body.pixelSize
                font.weight: Font.Medium
                color: "#FFFFFF"
            }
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

    // A banner with a display time (back online) ends itself once shown.
    Timer {
        id: display

        interval: strip.model !== null ? strip.model.displayMs : 0
        running: strip.open && interval > 0
        onTriggered: strip.model.dismiss(false)
    }
}
