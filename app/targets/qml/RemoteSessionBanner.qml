import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// One remote-session banner: the type's mark, a title and a line, a text
// button "Dismiss" and a filled button for the banner's action.
Item {
    id: banner

    property string type: "info"
    property string title
    property string line
    property string actionLabel
    property var actionHandler: null
    property var dismissHandler: null
    readonly property color accent: Styles.statusAccent(type)

    implicitWidth: 480
    implicitHeight: card.implicitHeight

    Rectangle {
        id: card

        objectName: "remoteSessionCard"
        width: banner.width
        implicitHeight: layout.implicitHeight + 24
        height: implicitHeight
        radius: 8
        color: Styles.statusTint(banner.type)
        border.color: banner.accent
        Accessible.role: Accessible.AlertMessage
        Accessible.name: banner.title

        RowLayout {
            id: layout

            x: 12
            y: 12
            width: card.width - 24
            spacing: 12

            TintedImage {
                objectName: "remoteSessionMark"
                Layout.alignment: Qt.AlignTop
                asset: Styles.alertMark(banner.type)
                size: 20
                tint: banner.accent
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "remoteSessionTitle"
                    Layout.fillWidth: true
                    text: banner.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Styles.typography.body.pixelSize
                    font.weight: Font.DemiBold
                    color: Styles.onSurface
                }
                Text {
                    objectName: "remoteSessionLine"
                    Layout.fillWidth: true
                    text: banner.line
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Styles.typography.secondary.pixelSize
                    color: Styles.secondaryText
                }
            }
            AppTextButton {
                objectName: "remoteSessionDismiss"
                Layout.alignment: Qt.AlignVCenter
                variant: "AppSecondaryButton"
                size: "small"
                label: "Dismiss"
                action: banner.dismissHandler
            }
            AppFilledButton {
                objectName: "remoteSessionAction"
                Layout.alignment: Qt.AlignVCenter
                size: "small"
                label: banner.actionLabel
                action: banner.actionHandler
            }
        }
    }
}
