import QtQuick
import Ovelin.Shell

// A bar that runs over a notice's duration. While `hold` is set it stops;
// cleared, it goes on from where it stood unless it had completed.
Item {
    id: bar

    property int duration: 4000
    property bool hold: false
    property color color: Styles.primary
    // 0 to 1: how far the bar has run.
    property real progress: 0
    readonly property bool completed: progress >= 1

    signal finished()

    objectName: "countdownBar"
    implicitHeight: 3

    function restart() {
        run.stop()
        progress = 0
        run.duration = duration
        if (!hold) run.start()
    }

    onHoldChanged: {
        if (hold) {
            run.stop()
        } else if (!completed) {
            run.duration = Math.max(1, duration * (1 - progress))
            run.start()
        }
    }

    Rectangle {
        objectName: "countdownFill"
        width: parent.width * bar.progress
        height: parent.height
        color: bar.color
    }

    NumberAnimation {
        id: run
        target: bar
        property: "progress"
        to: 1
        onFinished: if (bar.completed) bar.finished()
    }

    Component.onCompleted: restart()
}
