import QtQuick

// Eleven white bars, each its shown level times 18 px high, easing to each
// new height over 60 ms; the model's 100 ms clock moves the levels. A
// screen reader reads it as a level bar with the microphone's level.
Row {
    id: meter

    property QtObject model
    // The level a screen reader reads, in percent.
    readonly property int accessibleValue: model ? model.levelPercent : 0
    readonly property int accessibleMinimum: 0
    readonly property int accessibleMaximum: 100

    objectName: "levelMeter"
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Microphone level"
    height: 18
    leftPadding: 1.5
    rightPadding: 1.5
    spacing: 3

    Repeater {
        model: 11
        Item {
            width: 5
            height: 18
            Rectangle {
                objectName: "levelBar"
                anchors.verticalCenter: parent.verticalCenter
                width: 5
                height: meter.model ? Math.min(18, meter.model.levels[index] * 18) : 3.6
                radius: 2.5
                color: "white"
                Behavior on height {
                    NumberAnimation { duration: 60; easing.type: Easing.OutCubic }
                }
            }
        }
    }

    FrameAnimation {
        running: meter.model !== null && meter.model.levelClockRunning
        onTriggered: meter.model.levelFrame(frameTime * 1000)
    }
}
