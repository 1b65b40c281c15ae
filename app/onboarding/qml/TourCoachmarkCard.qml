import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Ovelin.Shell

// The card beside a spotlit element: progress dots and "Part n/m", the
// close button, the step's picture, title, body and hint (bold runs drawn
// bold), and the step's buttons. At most 300 wide, leaving 16 on each
// side of the screen; laid out within `maxHeight` (the tour card layout's
// limit). Squeezed, it draws its picture smaller first, so that no line
// of its text is cut (the step's instruction among them); only text that
// does not fit beside no picture at all scrolls, between the header row
// and the buttons, which stay whole. It reports its heights as laid out
// unsqueezed, which the layout squeezes it by.
Rectangle {
    id: card

    property TourLayerView view: null
    property real screenWidth: 1280
    property real screenHeight: 800
    property real maxHeight: screenHeight - 16
    // The header row and the buttons stay whole; the body between them
    // (picture, title, text and hint) gives way when the card is squeezed.
    readonly property real fixedHeight: 32 + header.height + 10 + (footer.visible ? footer.implicitHeight + 10 : 0)
    readonly property bool hasImage: view !== null && view.imageAsset !== ""
    // The picture's own height: the step's, else across the card's width
    // at its own proportions (96 while it cannot be read).
    readonly property real naturalImageHeight: !hasImage ? 0
        : view.imageHeight > 0 ? view.imageHeight
        : image.status === Image.Ready && image.implicitWidth > 0
            ? (width - 32) * image.implicitHeight / image.implicitWidth : 96
    readonly property real naturalBodyHeight: (hasImage ? naturalImageHeight + 10 : 0) + texts.implicitHeight
    // What a squeeze takes off the card, off its picture first.
    readonly property real squeeze: Math.max(0, implicitHeight - maxHeight)
    readonly property real shownImageHeight: Math.max(0, naturalImageHeight - squeeze)
    // The heights the body's viewport, its content and its picture were
    // laid out at, as their reporters last told them.
    property real viewportGiven: 0
    property real contentGiven: 0
    property real pictureGiven: 0
    // What the squeeze took off the picture, and the gap below it once the
    // picture is gone.
    readonly property real pictureTaken: naturalImageHeight - shownImageHeight
    readonly property real bodyTaken: pictureTaken + (hasImage && naturalImageHeight > 0 && shownImageHeight <= 0 ? 10 : 0)
    // The heights of the card as the placement first lays it out, at its
    // own height: what the squeeze took is given back, as the squeezed
    // heights would feed the squeeze that made them. Settled once the
    // layout in hand is done and replaced only when a height differs, so
    // that a new layout of the card never reaches back into the placement
    // that started it.
    property var cardMetrics: ({ bodyViewportHeight: 0, bodyContentHeight: 0, mediaHeight: 0 })
    function settleMetrics() {
        const next = {
            bodyViewportHeight: viewportGiven + squeeze,
            bodyContentHeight: contentGiven + bodyTaken,
            mediaHeight: pictureGiven + pictureTaken
        }
        if (next.bodyViewportHeight !== cardMetrics.bodyViewportHeight
                || next.bodyContentHeight !== cardMetrics.bodyContentHeight
                || next.mediaHeight !== cardMetrics.mediaHeight)
            cardMetrics = next
    }
    onViewportGivenChanged: Qt.callLater(settleMetrics)
    onContentGivenChanged: Qt.callLater(settleMetrics)
    onPictureGivenChanged: Qt.callLater(settleMetrics)
    onSqueezeChanged: Qt.callLater(settleMetrics)
    onBodyTakenChanged: Qt.callLater(settleMetrics)
    onPictureTakenChanged: Qt.callLater(settleMetrics)

    signal primaryClicked()
    signal secondaryClicked()
    signal closeClicked()
    signal previousClicked()

    objectName: "tourCoachmarkCard"
    // A dialog on the accessibility bus, named by the step's title.
    Accessible.role: Accessible.Dialog
    Accessible.name: view !== null ? view.title : ""
    // It keeps the user on it, unless its step lets the user operate the
    // spotlit element.
    readonly property bool accessibleModal: view !== null && !view.barrierPassesHole
    implicitWidth: view ? view.coachmarkWidth(screenWidth) : Math.min(screenWidth - 32, 300)
    implicitHeight: Math.min(fixedHeight + naturalBodyHeight, screenHeight - 16)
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

    // The body's viewport, its content and its picture each tell the card
    // the height they were laid out at.
    HeightReporter {
        x: 16
        y: header.y + header.height + 10
        width: parent.width - 32
        height: Math.max(0, card.height - card.fixedHeight)
        heightHandler: given => card.viewportGiven = given

        Flickable {
            objectName: "tourCardBody"
            width: parent.width
            height: parent.height
            clip: true
            contentWidth: width
            contentHeight: bodyContent.height
            boundsBehavior: Flickable.StopAtBounds

            HeightReporter {
                id: bodyContent
                width: parent.width
                height: implicitHeight
                heightHandler: given => card.contentGiven = given

                Column {
                    id: column
                    width: parent.width
                    spacing: 10

                    HeightReporter {
                        id: imageBlock
                        objectName: "tourImageBlock"
                        width: parent.width
                        visible: card.hasImage && height > 0
                        height: card.hasImage ? card.shownImageHeight : 0
                        heightHandler: given => card.pictureGiven = given
                        Image {
                            id: image
                            objectName: "tourImage"
                            anchors.fill: parent
                            source: card.hasImage ? card.view.imageAsset : ""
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

                    Column {
                        id: texts
                        width: parent.width
                        spacing: 10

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
        }
    }

    // The primary button is turned off only once the keyboard left it: a
    // control that has the keyboard keeps taking it (a "Next" that becomes
    // the last step's "Finish", off until the form has a value, hands the
    // keyboard on first).
    readonly property bool primaryWanted: view !== null && view.primaryEnabled
    property bool primaryOn: false
    onPrimaryWantedChanged: settlePrimary()
    Component.onCompleted: {
        settlePrimary()
        Qt.callLater(settleMetrics)
    }
    function settlePrimary() {
        if (!primaryWanted && primaryButton() !== null && primaryButton().activeFocus)
            card.keyboardLeaving()
        primaryOn = primaryWanted
    }
    function primaryButton() {
        for (let i = 0; i < buttonRow.children.length; ++i) {
            if (buttonRow.children[i].objectName === "tourPrimaryButton")
                return buttonRow.children[i]
        }
        return null
    }
    // The card's primary control is about to turn off while it has the
    // keyboard: the layer gives the keyboard to another of its controls.
    signal keyboardLeaving()

    // The secondary link or button, 12 above the button row: one control
    // either way, in the Tab order and pressed by Enter or Space.
    Column {
        id: footer
        x: 16
        y: card.height - 16 - height
        width: parent.width - 32
        spacing: 12
        visible: card.view !== null
                 && (card.view.secondaryLabel !== "" || card.view.primaryLabel !== "" || card.view.showPrevious)

        Loader {
            objectName: "tourSecondary"
            active: card.view !== null && card.view.secondaryLabel !== ""
            visible: active
            sourceComponent: card.view !== null && card.view.secondaryAsLink ? secondaryLink : secondaryButton
        }
        PreviousPrimaryButtonRow {
            id: buttonRow
            objectName: "tourButtonRow"
            width: parent.width
            previousObjectName: "tourPreviousButton"
            primaryObjectName: "tourPrimaryButton"
            primaryLabel: card.view ? card.view.primaryLabel : ""
            primaryEnabled: card.primaryOn
            primaryAction: function() { card.primaryClicked() }
            previousAction: card.view && card.view.showPrevious ? function() { card.previousClicked() } : null
        }
    }
    Component {
        id: secondaryLink
        T.Control {
            id: link

            objectName: "tourSecondaryLink"
            readonly property string label: card.view ? card.view.secondaryLabel : ""
            implicitWidth: linkText.implicitWidth
            implicitHeight: linkText.implicitHeight + 4
            focusPolicy: Qt.TabFocus
            // Read by the program's accessible form of a plain control.
            readonly property int accessibleRole: Accessible.Button
            Accessible.role: accessibleRole
            Accessible.name: label
            Accessible.onPressAction: card.secondaryClicked()
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    card.secondaryClicked()
                    event.accepted = true
                }
            }
            contentItem: Text {
                id: linkText
                text: link.label
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.underline: true
                color: Styles.primary
                verticalAlignment: Text.AlignVCenter
            }
            FocusRing { shown: link.visualFocus; radius: 4 }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: card.secondaryClicked()
            }
        }
    }
    Component {
        id: secondaryButton
        AppTextButton {
            objectName: "tourSecondaryButton"
            label: card.view ? card.view.secondaryLabel : ""
            action: function() { card.secondaryClicked() }
        }
    }
}
