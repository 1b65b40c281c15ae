import QtQuick
import Ovelin.Shell

// Marks its area of the overlay window as interactive while it is shown.
Item {
    id: marker

    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Component.onCompleted: HitRegions.add(marker)
    Component.onDestruction: HitRegions.remove(marker)

    Item { id: holder; anchors.fill: parent }
}
