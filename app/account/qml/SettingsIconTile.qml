import QtQuick
import Ovelin.Shell

// The settings rows' icon tile: a square with 10 px corners in the accent
// colour at 65 % strength, holding one glyph of the icon font.
Rectangle {
    id: tile

    property string icon: ""
    property int size: 40
    property int iconSize: 20

    objectName: "settingsIconTile"
    width: size
    height: size
    radius: 10
    color: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.65)

    Text {
        anchors.centerIn: parent
        font.family: Styles.iconFont
        font.pixelSize: tile.iconSize
        text: tile.icon
        color: "#FFFFFF"
    }
}
