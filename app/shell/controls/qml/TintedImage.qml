import QtQuick
import Ovelin.Shell

// A one-colour picture: the asset (drawn in "currentColor") scaled into a
// square, its colour replaced by `tint`; without tinting it keeps its own.
Image {
    id: tinted

    property string asset
    property real size: 24
    property color tint: "#000000"
    property bool tinting: true

    width: size
    height: size
    // Drawn here, from the inline picture, not on the image reader's thread:
    // a picture still being drawn there when its engine goes is lost with
    // the thread's work.
    asynchronous: false
    sourceSize: Qt.size(size * 2, size * 2)
    fillMode: Image.PreserveAspectFit
    source: asset === "" ? "" : Styles.tintedAsset(asset, tinting ? tint : "transparent")
}
