import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The EHR tour's first dialog: the step's picture in a square of its
// height, the title and body naming the EHR, the status line and the hint,
// the extension link, the primary button (disabled while there is nothing
// to do) and "Maybe later". At most 400 wide, 16 from each side.
Rectangle {
    id: card

    property TourLayerView view: null
    property real screenWidth: 1280
    property real screenHeight: 800

    signal primaryClicked()
    signal secondaryClicked()
    signal closeClicked()
    signal extensionLinkClicked()

    objectName: "ehrStartCard"
    // A dialog on the accessibility bus, named by the step's title.
    Accessible.role: Accessible.Dialog
    Accessible.name: view !== null ? view.title : ""
    // The page behind it is out of reach while it shows.
    readonly property bool accessibleModal: true
    width: Math.min(screenWidth - 32, 400)
    height: Math.min(column.implicitHeight + 48, screenHeight - 32)
    radius: 16
    color: "white"

    AppIconButton {
        objectName: "ehrStartClose"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        z: 1
        icon: "\ue5cd"
        size: "small"
        tooltip: "Close walkthrough"
        action: function() { card.closeClicked() }
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 24
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: parent.width
            spacing: 12

            Item {
                visible: card.view && card.view.imageAsset !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                width: card.view && card.view.imageHeight > 0 ? card.view.imageHeight : 96
                height: visible ? width : 0
                Image {
                    id: picture
                    objectName: "ehrStartImage"
                    anchors.fill: parent
                    source: card.view && card.view.imageAsset !== "" ? card.view.imageAsset : ""
                    fillMode: Image.PreserveAspectFit
                    visible: status === Image.Ready
                }
                Rectangle {
                    anchors.fill: parent
                    visible: picture.status !== Image.Ready
                    radius: 8
                    color: "#E8EAED"
                    Text {
                        anchors.centerIn: parent
                        text: "\ue3f4"
                        font.family: Styles.iconFont
                        font.pixelSize: 28
                        color: Styles.secondaryText
                    }
                }
            }
            Text {
                objectName: "ehrStartTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: card.view ? card.view.ehrTitle : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 18
                font.bold: true
                color: Styles.onSurface
            }
            Text {
                objectName: "ehrStartBody"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: card.view ? card.view.ehrBody : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Styles.typography.body.pixelSize
                color: Styles.onSurface
            }
            Text {
                objectName: "ehrStartStatus"
                visible: text !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: card.view ? card.view.ehrStatusLine : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Styles.onSurface
            }
            Text {
                objectName: "ehrStartHint"
                visible: text !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: card.view ? card.view.ehrHint : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Styles.secondaryText
            }
            AppTextButton {
                objectName: "ehrStartExtensionLink"
                visible: card.view && card.view.ehrExtensionLink
                anchors.horizontalCenter: parent.horizontalCenter
                size: "small"
                label: "Get the Ovelin Orbisk browser extension"
                trailingIcon: "\ue89e"
                action: function() { card.extensionLinkClicked() }
            }
            AppFilledButton {
                objectName: "ehrStartPrimary"
                visible: card.view && card.view.ctaLabel !== ""
                width: parent.width
                label: card.view ? card.view.ehrPrimaryLabel : ""
                buttonEnabled: card.view ? card.view.ehrPrimaryEnabled : false
                action: function() { card.primaryClicked() }
            }
            AppTextButton {
                objectName: "ehrStartSecondary"
                visible: card.view && card.view.secondaryLabel !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                label: card.view ? card.view.secondaryLabel : ""
                action: function() { card.secondaryClicked() }
            }
        }
    }
}
