import QtQuick

// A history list row's highlight: a tint that fades in while the row is
// highlighted and out when it no longer is. A row made already highlighted
// starts its fade at once, as a change of the flag would.
Rectangle {
    id: row

    property bool highlighted: false
    property color highlightColor: "#E6EBFD"
    property int fadeDuration: 400
    // 0 to 1: how much of the tint shows.
    property real level: 0
    readonly property alias fading: fade.running

    color: Qt.rgba(highlightColor.r, highlightColor.g, highlightColor.b, highlightColor.a * level)

    function runFade() {
        fade.stop()
        fade.to = highlighted ? 1 : 0
        fade.start()
    }

    NumberAnimation {
        id: fade
        target: row
        property: "level"
        duration: row.fadeDuration
        easing.type: Easing.OutCubic
    }
    onHighlightedChanged: runFade()
    Component.onCompleted: {
        if (highlighted)
            runFade()
    }
}
