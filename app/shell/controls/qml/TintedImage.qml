import QtQuick
import Ovelin.Shell

// A one-colour picture: the asset (drawn in "currentColor") scaled into a
// square, its colour replaced by `tint`; without tinting it keeps its own.
// A picture of another shape (a logo beside its name) is drawn `size` high
// and as wide as its own shape makes it when `ownShape` is set: fitted into
// the square it was drawn a third of its height, its lines too small to
// read whole.
Image {
    id: tinted

    property string asset
    property real size: 24
    property color tint: "#000000"
    property bool tinting: true
    property bool ownShape: false

    width: ownShape && implicitHeight > 0 ? size * implicitWidth / implicitHeight : size
    height: size
    // Drawn here, from the inline picture, not on the image reader's thread:
    // a picture still being drawn there when its engine goes is lost with
    // the thread's work.
    asynchronous: false
    sourceSize: ownShape ? Qt.size(0, size * 2) : Qt.size(size * 2, size * 2)
    fillMode: Image.PreserveAspectFit
    source: asset === "" ? "" : Styles.tintedAsset(asset, tinting ? tint : "transparent")
}
