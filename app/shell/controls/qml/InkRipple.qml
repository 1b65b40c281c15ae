import QtQuick

// A press's ripple: a circle spreading from where the press went down over
// the item it fills, clipped to it, fading once the press ends.
Item {
    id: ink

    property color color: "transparent"

    function spreadFrom(x, y) {
        fade.stop()
        ripple.centreX = x
        ripple.centreY = y
        spread.restart()
    }

    function fadeOut() {
        fade.restart()
    }

    clip: true

    Rectangle {
        id: ripple

        objectName: "ripple"
        property real centreX: 0
        property real centreY: 0
        property real size: 0
        x: centreX - size / 2
        y: centreY - size / 2
        width: size
        height: size
        radius: size / 2
        opacity: 0
        color: ink.color
    }
    ParallelAnimation {
        id: spread

        NumberAnimation {
            target: ripple
            property: "size"
            from: 0
            to: 2 * Math.sqrt(ink.width * ink.width + ink.height * ink.height)
            duration: 300
            easing.type: Easing.OutCubic
        }
        NumberAnimation { target: ripple; property: "opacity"; to: 1; duration: 50 }
    }
    NumberAnimation {
        id: fade

        target: ripple
        property: "opacity"
        to: 0
        duration: 200
    }
}
