import QtQuick

// The page shown while the dictation engine starts or restarts, with the
// view model's start-up text; hidden once the engine runs or has stopped.
Rectangle {
    id: screen

    property var model: null

    objectName: "engineStartupScreen"
    visible: model !== null && model.engineStarting
    color: "#FFFFFF"

    Text {
        objectName: "startupText"
        anchors.centerIn: parent
        text: screen.model ? screen.model.startupText : ""
        font.pixelSize: 16
        color: "#37474F"
    }
}
