import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// An inline update banner: the tone's icon (a warning sign for danger, an
// information sign for accent), a message, an optional action and dismiss.
// Danger draws the icon and the text in the theme's error colour on a
// tinted card with a tinted border; accent draws them in the theme's
// primary colour on the normal surface. It slides down from one banner
// height above its place while fading in, once, when it is first shown
// (350 ms).
Item {
    id: banner

    property string message
    property string actionLabel: ""
    property string semanticsLabel: message
    property string actionSemanticsLabel: actionLabel
    property string tone: "accent"
    property var action: null
    property var dismissHandler: null
    // The action runs: its button shows progress and takes no press.
    property bool busy: false
    readonly property bool danger: tone === "danger"
    readonly property color toneColor: danger ? Styles.error : Styles.primary

    implicitHeight: body.implicitHeight
    implicitWidth: 480
    clip: false

    Rectangle {
        id: body
        objectName: "updateBannerBody"
        width: parent.width
        implicitHeight: row.implicitHeight + 20
        radius: 10
        color: banner.danger ? Qt.rgba(banner.toneColor.r, banner.toneColor.g, banner.toneColor.b, 0.08)
                             : Styles.surface
        border.width: 1
        border.color: banner.danger ? Qt.rgba(banner.toneColor.r, banner.toneColor.g, banner.toneColor.b, 0.3)
                                    : Styles.divider
        opacity: 0
        // Not bound to the height: a banner whose text changes after it
        // slid in stays in its place.
        y: 0
        Accessible.role: Accessible.AlertMessage
        Accessible.name: banner.semanticsLabel

        ParallelAnimation {
            running: true
            NumberAnimation {
                target: body; property: "opacity"; from: 0; to: 1; duration: 350
                easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
            NumberAnimation {
                target: body; property: "y"; from: -body.height; to: 0; duration: 350
                easing.type: Easing.BezierSpline; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1]
            }
        }

        RowLayout {
            id: row
            x: 14
            y: 10
            width: parent.width - 28
            spacing: 10
            // The icon font's glyphs: the system's fonts need not have them.
            Text {
                objectName: "bannerToneIcon"
                Layout.alignment: Qt.AlignVCenter
                text: banner.danger ? "\ue002" : "\ue88e"
                color: banner.toneColor
                font.family: Styles.iconFont
                font.pixelSize: 20
                Accessible.ignored: true
            }
            Text {
                objectName: "bannerMessage"
                Layout.fillWidth: true
                text: banner.message
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 14
                color: banner.toneColor
            }
            AppTextButton {
                objectName: "bannerAction"
                visible: banner.action !== null && banner.actionLabel !== ""
                variant: "AppOutlineButton"
                size: "small"
                label: banner.actionLabel
                semanticLabel: banner.actionSemanticsLabel
                action: banner.action
                isLoading: banner.busy
            }
            DismissIconButton {
                objectName: "bannerDismiss"
                visible: banner.dismissHandler !== null
                semanticLabel: "Dismiss update notification"
                action: () => banner.dismissHandler()
            }
        }
    }
}
