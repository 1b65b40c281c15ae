import QtQuick
import Ovelin.Shell

// Marks its area of the overlay window as interactive while it is there:
// around its children, or over its parent when it fills it.
Item {
    id: marker

    default property alias content: holder.data

    objectName: "hitRegionMarker"
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Component.onCompleted: HitRegions.add(marker)
    Component.onDestruction: HitRegions.remove(marker)

    Item { id: holder; anchors.fill: parent }
}
