import QtQuick
import QtQuick.Controls.Basic as Basic
import Ovelin.Shell

// The signed-in account card over the profile view model: the profile,
// its load failure with Retry, or a progress indicator.
Column {
    id: card

    // An AccountViewModel, or null.
    property var profile: null
    readonly property string status: profile !== null ? profile.status : "loading"

    objectName: "accountProfileCard"
    spacing: 12

    Spinner {
        visible: card.status === "loading"
        size: 24
    }
    Row {
        objectName: "profileFailed"
        visible: card.status === "error"
        spacing: 12
        Text {
            anchors.verticalCenter: parent.verticalCenter
            font.family: Styles.iconFont
            font.pixelSize: 22
            text: "\ue000"
            color: Styles.error
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Failed to load profile"
            color: Styles.onSurface
        }
        AppSecondaryButton {
            objectName: "profileRetry"
            size: "small"
            label: "Retry"
            action: () => card.profile.retry()
        }
    }
    Column {
        objectName: "profileLoaded"
        visible: card.status === "data"
        width: parent.width
        spacing: 8
        Text {
            text: "Signed in"
            font.pixelSize: Styles.typography.body.pixelSize
            font.weight: Font.DemiBold
            color: Styles.onSurface
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: "This is the account Ovelin Dareduziv uses for sync and updates."
            font.pixelSize: 13
            color: Styles.secondaryText
        }
        Row {
            width: parent.width
            spacing: 16
            Rectangle {
                width: 64
                height: 64
                radius: 32
                color: "#DCE4FF"
                Text {
                    objectName: "profileInitial"
                    anchors.centerIn: parent
                    text: card.profile !== null ? card.profile.cardInitial : ""
                    font.pixelSize: 26
                    font.weight: Font.DemiBold
                    color: "#0D28BF"
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 80
                spacing: 4
                Text {
                    objectName: "profileName"
                    width: parent.width
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    text: card.profile !== null ? card.profile.displayName : ""
                    font.weight: Font.DemiBold
                    color: Styles.onSurface
                }
                Text {
                    objectName: "profileEmail"
                    width: parent.width
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    text: card.profile !== null ? card.profile.emailLine : ""
                    color: Styles.secondaryText
                }
                // Selectable, at most two lines.
                Basic.TextArea {
                    id: accountId
                    objectName: "profileAccountId"
                    visible: card.profile !== null && card.profile.supportToolsVisible
                    width: parent.width
                    height: Math.min(implicitHeight, Math.ceil(accountIdMetrics.lineSpacing * 2))
                    clip: true
                    padding: 0
                    leftPadding: 0
                    rightPadding: 0
                    readOnly: true
                    selectByMouse: true
                    wrapMode: Text.Wrap
                    background: null
                    textFormat: TextEdit.PlainText
                    text: "Account ID: " + (card.profile !== null ? card.profile.accountId : "")
                    font.pixelSize: 12
                    color: Styles.secondaryText
                    FontMetrics {
                        id: accountIdMetrics
                        font: accountId.font
                    }
                }
            }
        }
    }
}
