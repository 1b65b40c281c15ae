import QtQuick

// Passes its children through and tells its owner the height it was given,
// after every layout (its first among them); a new handler hears the
// current height at once, the old one nothing more.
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
    Component.onCompleted: report()

    Item { id: holder; anchors.fill: parent }
}
