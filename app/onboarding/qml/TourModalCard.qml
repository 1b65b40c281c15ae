import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The centred card of a modal step: the logo mark (only without a
// secondary label), the title and body, the step's button and its
// secondary button. 335 wide.
Rectangle {
    id: card

    property TourLayerView view: null

    signal primaryClicked()
    signal secondaryClicked()
    signal closeClicked()

    objectName: "tourModalCard"
    // A dialog on the accessibility bus, named by the step's title.
    Accessible.role: Accessible.Dialog
    Accessible.name: view !== null ? view.title : ""
    // The page behind it is out of reach while it shows.
    readonly property bool accessibleModal: true
    width: 335
    height: column.implicitHeight + 48
    radius: 16
    color: "white"
    // Raised off the page: an offer card stands over the undimmed macro
    // list, white on white without its edge and its shadow.
    border.width: 1
    border.color: Styles.divider
    RingShadow {
        objectName: "tourModalShadow"
        box: parent
        z: -1
        color: Qt.rgba(0, 0, 0, 0.18)
        offsetY: 6
        spread: 1
        blur: 20
    }

    AppIconButton {
        objectName: "tourModalClose"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        icon: "\ue5cd"
        size: "small"
        tooltip: "Close walkthrough"
        action: function() { card.closeClicked() }
    }

    Column {
        id: column
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 12

        // The small logo mark, in the theme's primary colour.
        TintedImage {
            objectName: "tourModalLogo"
            visible: card.view && card.view.secondaryLabel === ""
            anchors.horizontalCenter: parent.horizontalCenter
            size: 56
            tint: Styles.primary
            asset: "assets/dareduziv_logo.svg"
        }
        Text {
            objectName: "tourModalTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.view ? card.view.title : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 18
            font.bold: true
            color: Styles.onSurface
        }
        Text {
            objectName: "tourModalBody"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.view ? card.view.bodyHtml : ""
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.secondaryText
        }
        AppFilledButton {
            objectName: "tourModalPrimary"
            visible: card.view && card.view.ctaLabel !== ""
            width: parent.width
            label: card.view ? card.view.ctaLabel : ""
            action: function() { card.primaryClicked() }
        }
        AppTextButton {
            objectName: "tourModalSecondary"
            visible: card.view && card.view.secondaryLabel !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            label: card.view ? card.view.secondaryLabel : ""
            action: function() { card.secondaryClicked() }
        }
    }
}
