import QtQuick
import Ovelin.Shell

// The frame of the account and dictation-history branches: the page
// centred at the top, at most 1024 px wide with 24 px at either side, in a
// route focus scope keyed by the location, with wheel turns over the
// margins handed to the page.
Rectangle {
    id: frame

    property string locationPath
    // The page's name on the accessibility bus.
    property string pageName: ""
    default property alias page: box.data
    readonly property alias forwarder: forwarder

    color: Styles.pageBackground

    RouteFocusScope {
        anchors.fill: parent
        routeKey: frame.locationPath
        pageName: frame.pageName

        MarginScrollForwarder {
            id: forwarder

            anchors.fill: parent

            Item {
                id: box

                objectName: "centeredPageBox"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.max(0, Math.min(1024, frame.width - 48))
                height: frame.height
            }
        }
    }
}
