import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The animated strip of the connectivity banner: it fades in, may dismiss
// itself, and reports `dismissed` once after fading out. Removed from the
// screen before that, it reports nothing.
Item {
    id: notice

    property color background: "#F2F2F2"
    property color foreground: "#666666"
    property string icon: ""
    property string message
    property int autoDismissAfterMs: 0
    property bool showClose: false
    property var closeHandler: null
    readonly property alias lifecycle: life

    signal dismissed()

    function dismiss() { life.dismiss() }

    implicitHeight: 42
    opacity: 0

    NoticeLifecycle {
        id: life

        autoDismissAfterMs: notice.autoDismissAfterMs
        onExitStarted: {
            fadeIn.stop()
            fadeOut.restart()
        }
        onCloseRequested: if (notice.closeHandler !== null) notice.closeHandler()
        onDismissed: notice.dismissed()
    }
    NumberAnimation {
        id: fadeIn

        target: notice
        property: "opacity"
        to: 1
        duration: 300
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
    }
    NumberAnimation {
        id: fadeOut

        target: notice
        property: "opacity"
        to: 0
        duration: 300
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        onFinished: life.exitFinished()
    }
    Component.onCompleted: {
        fadeIn.start()
        life.start()
    }
    Component.onDestruction: life.dispose()

    Rectangle {
        anchors.fill: parent
        color: notice.background

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 12

            Text {
                objectName: "noticeIcon"
                text: notice.icon
                visible: notice.icon !== ""
                font.family: Styles.iconFont
                font.pixelSize: 20
                color: notice.foreground
            }
            Text {
                objectName: "noticeText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: notice.message
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font.pixelSize: Styles.typography.body.pixelSize
                color: notice.foreground
            }
            Text {
                objectName: "noticeClose"
                visible: notice.showClose
                text: "\ue5cd"
                font.family: Styles.iconFont
                font.pixelSize: 20
                color: notice.foreground
                MouseArea {
                    objectName: "noticeCloseArea"
                    anchors.fill: parent
                    onClicked: life.close()
                    Accessible.role: Accessible.Button
                    Accessible.name: "Close"
                    Accessible.onPressAction: life.close()
                }
            }
        }
    }
}
