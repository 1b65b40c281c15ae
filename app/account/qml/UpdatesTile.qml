import QtQuick
import Ovelin.Shell

// The installed version and, where the policy allows it, the "Check for
// updates" icon button (disabled and busy while a check runs); else the
// managed-updates line.
Row {
    id: tile

    // "loading", "error" or "ready".
    property string versionState: "ready"
    property string version: ""
    property bool canCheck: false
    property bool checking: false
    property var check: null

    objectName: "updatesTile"
    spacing: 12

    Spinner {
        anchors.verticalCenter: parent.verticalCenter
        visible: tile.versionState === "loading"
        size: 16
    }
    Text {
        objectName: "installedVersion"
        anchors.verticalCenter: parent.verticalCenter
        visible: tile.versionState !== "loading"
        text: tile.versionState === "error" || tile.version === "" ? "N/A" : tile.version
        font.pixelSize: 13
        color: Styles.secondaryText
    }
    AppIconButton {
        objectName: "checkForUpdates"
        anchors.verticalCenter: parent.verticalCenter
        visible: tile.canCheck
        icon: "\ue923"
        tooltip: "Check for updates"
        semanticLabel: "Check for updates"
        buttonEnabled: !tile.checking
        isLoading: tile.checking
        action: () => tile.check()
    }
    Text {
        objectName: "updatesManaged"
        anchors.verticalCenter: parent.verticalCenter
        visible: !tile.canCheck
        text: "Updates are managed by your organization."
        font.pixelSize: 13
        color: Styles.secondaryText
    }
}
