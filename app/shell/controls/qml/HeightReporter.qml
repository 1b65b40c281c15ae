import QtQuick

// Passes its child through and tells its owner the height it was given,
// after every layout; a new handler hears the current height at once.
Item {
    id: reporter

    property var heightHandler: null
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function report() {
        if (heightHandler !== null)
            heightHandler(height)
    }

    onHeightChanged: report()
    onHeightHandlerChanged: report()

    Item { id: holder; anchors.fill: parent }
}
