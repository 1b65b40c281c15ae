import QtQuick
import Qt5Compat.GraphicalEffects
import Ovelin.Shell

// The barrier behind a modal dialog (its `Overlay.modal`), in the dialog
// barrier colour. While one shows, the pages under it are covered: a route
// focus scope leaves the focus with the dialog. Given what lies behind, the
// barrier draws it blurred (Gaussian, sigma 4) under its colour, where the
// renderer draws shader effects; the software renderer leaves it sharp.
Rectangle {
    id: barrier

    readonly property bool isDialogBarrier: true
    property Item blurSource: null
    readonly property bool blurring: blurSource !== null && GraphicsInfo.api !== GraphicsInfo.Software

    color: blurring ? "transparent" : Styles.dialogBarrier

    GaussianBlur {
        objectName: "dialogBackdropBlur"
        visible: barrier.blurring
        x: barrier.blurring ? barrier.blurSource.mapToItem(barrier, 0, 0).x : 0
        y: barrier.blurring ? barrier.blurSource.mapToItem(barrier, 0, 0).y : 0
        width: barrier.blurring ? barrier.blurSource.width : 0
        height: barrier.blurring ? barrier.blurSource.height : 0
        source: ShaderEffectSource {
            sourceItem: barrier.blurring ? barrier.blurSource : null
            live: barrier.visible
        }
        deviation: 4
        radius: 8
        samples: 17
    }
    Rectangle {
        anchors.fill: parent
        visible: barrier.blurring
        color: Styles.dialogBarrier
    }
}
