import QtQuick
import Ovelin.Shell

// The outline laid around a tour target's spotlight rectangle: 2 wide,
// corner radius 10, in the accent colour. "breathe" fades it between 0.45
// and 0.9 (2200 ms each way); "ring" keeps it still with a shadow ring
// that spreads to 8 while it fades out (1800 ms, from the start each
// time); "still" (or anything else) draws the outline alone.
Item {
    id: frame

    property string highlight: "breathe"
    property color accent: Styles.primary
    // The animation's value, 0 to 1.
    property real value: 0

    readonly property real outlineOpacity: highlight === "breathe" ? TourVisualRules.breatheOpacity(value) : 1
    readonly property real ringSpread: highlight === "ring" ? TourVisualRules.ringSpread(value) : 0
    readonly property real ringOpacity: highlight === "ring" ? TourVisualRules.ringOpacity(value) : 0

    objectName: "spotlightHighlightFrame"

    Rectangle {
        objectName: "spotlightRing"
        visible: frame.highlight === "ring"
        anchors.fill: parent
        anchors.margins: -frame.ringSpread
        radius: 10 + frame.ringSpread
        color: "transparent"
        border.width: frame.ringSpread
        border.color: frame.accent
        opacity: frame.ringOpacity
    }

    Rectangle {
        objectName: "spotlightOutline"
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: 2
        border.color: frame.accent
        opacity: frame.outlineOpacity
    }

    SequentialAnimation {
        running: frame.visible && frame.highlight === "breathe"
        loops: Animation.Infinite
        NumberAnimation { target: frame; property: "value"; from: 0; to: 1; duration: 2200 }
        NumberAnimation { target: frame; property: "value"; from: 1; to: 0; duration: 2200 }
    }

    NumberAnimation {
        running: frame.visible && frame.highlight === "ring"
        loops: Animation.Infinite
        target: frame
        property: "value"
        from: 0
        to: 1
        duration: 1800
    }
}
