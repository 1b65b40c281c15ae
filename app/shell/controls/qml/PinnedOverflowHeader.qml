import QtQuick
import Ovelin.Shell

// A header at the top of a Flickable's content that stays at the top of
// the view (below `overlap`, what stays pinned above it) while the content
// under it scrolls; a header taller than the visible area first scrolls by
// its overflow, then stays.
Item {
    id: header

    property Flickable view: null
    property real overlap: 0
    default property alias content: holder.data
    readonly property real childShift: view === null ? 0
        : ControlGeometry.pinnedHeaderShift(holder.childrenRect.height, Math.max(0, view.contentY), view.height, overlap)

    z: 10
    width: view !== null ? view.width : implicitWidth
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        width: parent.width
        height: parent.height
        y: header.view === null ? 0 : Math.max(0, header.view.contentY) + header.overlap + header.childShift
    }
}
