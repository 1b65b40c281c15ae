import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The card beside a spotlit element: progress dots and "Part n/m", the
// close button, the step's picture, title, body and hint (bold runs drawn
// bold), and the step's buttons. At most 300 wide, leaving 16 on each
// side of the screen; laid out within `maxHeight` (the tour card layout's
// limit), its body scrolls when taller, between the header row and the
// buttons, which stay whole. It reports the heights the layout squeezes
// it by.
Rectangle {
    id: card

    property TourLayerView view: null
    property real screenWidth: 1280
    property real screenHeight: 800
    property real maxHeight: screenHeight - 16
    property real contentHeight: 0
    property real mediaHeight: 0
    // The header row and the buttons stay whole; the body between them
    // (picture, title, text and hint) scrolls when the card is squeezed.
    readonly property real fixedHeight: 32 + header.height + 10 + (footer.visible ? footer.implicitHeight + 10 : 0)
    // The body's viewport as the card lays out unsqueezed: a squeezed
    // viewport would feed back into the squeeze that made it.
    readonly property var cardMetrics: ({
        bodyViewportHeight: Math.max(0, implicitHeight - fixedHeight),
        bodyContentHeight: contentHeight,
        mediaHeight: mediaHeight
    })

    signal primaryClicked()
    signal secondaryClicked()
    signal closeClicked()
    signal previousClicked()

    objectName: "tourCoachmarkCard"
    // A dialog on the accessibility bus, named by the step's title.
    Accessible.role: Accessible.Dialog
    Accessible.name: view !== null ? view.title : ""
    implicitWidth: view ? view.coachmarkWidth(screenWidth) : Math.min(screenWidth - 32, 300)
    implicitHeight: Math.min(fixedHeight + column.implicitHeight, screenHeight - 16)
    width: implicitWidth
    height: Math.min(implicitHeight, maxHeight)
    radius: 12
    color: "white"
    border.width: 1
    border.color: Styles.divider

    Item {
        id: header
        x: 16
        y: 16
        width: parent.width - 32
        height: 24
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Repeater {
                model: card.view ? card.view.dotCount : 0
                delegate: Rectangle {
                    required property int index
                    objectName: "tourDot_" + index
                    width: 8
                    height: 8
                    radius: 4
                    color: index <= card.view.currentDot ? Styles.primary : Styles.divider
                }
            }
            Text {
                objectName: "tourPartLabel"
                text: card.view ? card.view.partLabel : ""
                font.pixelSize: 12
                color: Styles.secondaryText
            }
        }
        AppIconButton {
            objectName: "tourCloseButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            icon: "\ue5cd"
            size: "small"
            tooltip: "Close"
            action: function() { card.closeClicked() }
        }
    }

    Flickable {
        objectName: "tourCardBody"
        x: 16
        y: header.y + header.height + 10
        width: parent.width - 32
        height: Math.max(0, card.height - card.fixedHeight)
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        HeightReporter {
            width: parent.width
            heightHandler: height => card.contentHeight = height

            Column {
                id: column
                width: parent.width
                spacing: 10

                HeightReporter {
                    width: parent.width
                    visible: card.view !== null && card.view.imageAsset !== ""
                    heightHandler: height => card.mediaHeight = height

                    Item {
                        id: imageBlock
                        objectName: "tourImageBlock"
                        width: parent.width
                        // Without a height of its own the picture fills the card's
                        // width at its own proportions.
                        height: !card.view || card.view.imageAsset === "" ? 0
                            : card.view.imageHeight > 0 ? card.view.imageHeight
                            : image.status === Image.Ready && image.implicitWidth > 0
                                ? width * image.implicitHeight / image.implicitWidth : 96
                        Image {
                            id: image
                            objectName: "tourImage"
                            anchors.fill: parent
                            source: card.view && card.view.imageAsset !== "" ? card.view.imageAsset : ""
                            fillMode: Image.PreserveAspectFit
                            visible: status === Image.Ready
                        }
                        Rectangle {
                            objectName: "tourImagePlaceholder"
                            anchors.fill: parent
                            visible: image.status !== Image.Ready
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
                }

                Text {
                    objectName: "tourTitle"
                    width: parent.width
                    text: card.view ? card.view.title : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                    font.bold: true
                    color: Styles.onSurface
                }
                Text {
                    objectName: "tourBody"
                    width: parent.width
                    text: card.view ? card.view.bodyHtml : ""
                    textFormat: Text.StyledText
                    wrapMode: Text.Wrap
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: Styles.onSurface
                }
                Rectangle {
                    visible: card.view && card.view.subtextHtml !== ""
                    width: parent.width
                    height: 1
                    color: Styles.divider
                }
                Text {
                    objectName: "tourSubtext"
                    visible: card.view && card.view.subtextHtml !== ""
                    width: parent.width
                    text: card.view ? card.view.subtextHtml : ""
                    textFormat: Text.StyledText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: Styles.secondaryText
                }
            }
        }
    }

    // The secondary link or button, 12 above the button row.
    Column {
        id: footer
        x: 16
        y: card.height - 16 - height
        width: parent.width - 32
        spacing: 12
        visible: card.view !== null
                 && (card.view.secondaryLabel !== "" || card.view.primaryLabel !== "" || card.view.showPrevious)

        Text {
            id: secondaryLink
            objectName: "tourSecondaryLink"
            visible: card.view && card.view.secondaryLabel !== "" && card.view.secondaryAsLink
            text: card.view ? card.view.secondaryLabel : ""
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.underline: true
            color: Styles.primary
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: card.secondaryClicked()
            }
        }
        AppTextButton {
            id: secondaryButton
            objectName: "tourSecondaryButton"
            visible: card.view && card.view.secondaryLabel !== "" && !card.view.secondaryAsLink
            label: card.view ? card.view.secondaryLabel : ""
            action: function() { card.secondaryClicked() }
        }
        PreviousPrimaryButtonRow {
            id: buttonRow
            objectName: "tourButtonRow"
            width: parent.width
            previousObjectName: "tourPreviousButton"
            primaryObjectName: "tourPrimaryButton"
            primaryLabel: card.view ? card.view.primaryLabel : ""
            primaryEnabled: card.view ? card.view.primaryEnabled : false
            primaryAction: function() { card.primaryClicked() }
            previousAction: card.view && card.view.showPrevious ? function() { card.previousClicked() } : null
        }
    }
}
