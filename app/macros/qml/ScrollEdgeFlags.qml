import QtQuick

// A list's scroll edges, for its edge shadows: whether it can scroll,
// whether it is scrolled away from the top and whether more lies below.
// Each flag notifies only when it changes.
QtObject {
    property Flickable target: null

    readonly property real maxExtent: target ? Math.max(0, target.contentHeight - target.height) : 0
    readonly property bool canScroll: maxExtent > 0
    readonly property bool awayFromTop: canScroll && target.contentY > 0
    readonly property bool moreBelow: canScroll && target.contentY < maxExtent
}
