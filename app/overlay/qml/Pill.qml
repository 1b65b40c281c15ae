import QtQuick
import Ovelin.Shell

// The pill: 180 x 36, the primary colour while recording, processing or
// transferring, white otherwise, turning from one to the other over 250 ms
// (from where a turn under way stands); the first matching view of the
// model shows. An outage gives it a border and the badge.
Rectangle {
    id: pill

    property QtObject model
    property OverlayPalette colours
    property real sweep: 0
    property real spin: 0
    readonly property string view: model ? model.pillView : "idle"
    readonly property color outageColour: model && model.outageSevere ? colours.error : colours.warning
    readonly property bool active: model !== null && model.active
    // 0 white, 1 the primary colour.
    property real activeProgress: 0
    readonly property bool settled: !activeTurn.running
    // The outage badge over the pill's top-right corner.
    readonly property alias badge: badge

    objectName: "overlayPill"
    width: 180
    height: 36
    radius: 12
    color: Qt.rgba(colours.white.r + (colours.primary.r - colours.white.r) * activeProgress,
                   colours.white.g + (colours.primary.g - colours.white.g) * activeProgress,
                   colours.white.b + (colours.primary.b - colours.white.b) * activeProgress, 1)
    border.width: model && model.hasOutage ? 2 : 0
    border.color: outageColour

    // A full turn takes 250 ms; one reversed midway takes the share left.
    onActiveChanged: {
        activeTurn.stop()
        if (activeProgress === (active ? 1 : 0))
            return
        activeTurn.from = activeProgress
        activeTurn.to = active ? 1 : 0
        activeTurn.duration = 250 * Math.abs(activeTurn.to - activeProgress)
        activeTurn.start()
    }
    // A pill made while active starts in the primary colour.
    Component.onCompleted: {
        activeTurn.stop()
        activeProgress = active ? 1 : 0
    }
    NumberAnimation {
        id: activeTurn
        target: pill
        property: "activeProgress"
        easing.type: Easing.Linear
    }

    Row {
        objectName: "pillTransferring"
        anchors.centerIn: parent
        spacing: 8
        visible: pill.view === "transferring"
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            size: 14
            strokeWidth: 2
            color: "white"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Transferring\u2026"
            font.family: pill.colours.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            color: "white"
        }
    }

    Row {
        objectName: "pillRecording"
        anchors.centerIn: parent
        spacing: 10
        visible: pill.view === "recording"
        Text {
            objectName: "pillRecordingIcon"
            anchors.verticalCenter: parent.verticalCenter
            font.family: pill.colours.iconFont
            font.pixelSize: 18
            text: "\ue029"
            color: "white"
            // The recording view shows no words: its icon tells a screen
            // reader what the others' texts tell.
            Accessible.name: "Recording"
        }
        LevelMeter {
            anchors.verticalCenter: parent.verticalCenter
            model: pill.model
        }
        StopSquare {
            anchors.verticalCenter: parent.verticalCenter
            model: pill.model
        }
    }

    Row {
        objectName: "pillProcessing"
        anchors.centerIn: parent
        spacing: 10
        visible: pill.view === "processing"
        ProcessingView {
            anchors.verticalCenter: parent.verticalCenter
            model: pill.model
            colours: pill.colours
            sweep: pill.sweep
            spin: pill.spin
        }
        StopSquare {
            anchors.verticalCenter: parent.verticalCenter
            model: pill.model
            opacity: pill.model && (pill.model.flowState === "complete" || pill.model.flowState === "error") ? 0 : 0.7
        }
    }

    Row {
        objectName: "pillIdle"
        anchors.centerIn: parent
        spacing: 8
        visible: pill.view === "idle"
        Text {
            anchors.verticalCenter: parent.verticalCenter
            font.family: pill.colours.iconFont
            font.pixelSize: 18
            text: "\ue029"
            color: pill.colours.primary
        }
        Text {
            objectName: "pillIdleText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 100)
            elide: Text.ElideRight
            text: "Not Started"
            font.family: pill.colours.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            color: pill.colours.darkText
        }
        Rectangle {
            objectName: "pillStart"
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            radius: 11
            color: pill.colours.primary
            activeFocusOnTab: true
            function press() {
                pill.model.disarmDrag()
                pill.model.start()
            }
            Accessible.role: Accessible.Button
            Accessible.name: "Start dictation"
            // A screen reader presses it as a click does, and Enter or
            // Space while it has the keyboard.
            Accessible.onPressAction: press()
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    press()
                    event.accepted = true
                }
            }
            Rectangle {
                objectName: "focusRing"
                anchors.fill: parent
                anchors.margins: -3
                radius: 14
                color: "transparent"
                border.width: 2
                border.color: pill.colours.primary
                visible: parent.activeFocus
            }
            Text {
                anchors.centerIn: parent
                font.family: pill.colours.iconFont
                font.pixelSize: 16
                text: "\ue037"
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onPressed: pill.model.disarmDrag()
                onClicked: pill.model.start()
            }
        }
    }

    OutageBadge {
        id: badge
        visible: pill.model !== null && pill.model.hasOutage
        colour: pill.outageColour
        severe: pill.model !== null && pill.model.outageSevere
        iconFont: pill.colours.iconFont
        x: pill.width - width + 16 / 3
        y: -16 / 3
    }
}
