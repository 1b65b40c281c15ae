import QtQuick

// The loading page shown while the dictation engine starts or restarts,
// with the view model's start-up text as its message; hidden once the
// engine runs or has stopped.
LoadingScreen {
    id: screen

    property var model: null

    objectName: "engineStartupScreen"
    visible: model !== null && model.engineStarting
    message: model ? model.startupText : ""
}
