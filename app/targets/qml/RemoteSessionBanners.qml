import QtQuick

// The home screen's remote-session banners over a RemoteSessionBannersModel:
// the prompt to connect (or retry), and below it the notice that the
// session was lost. Nothing shows without a model.
Column {
    id: banners

    // A RemoteSessionBannersModel, or null.
    property var model: null
    readonly property bool promptShown: model !== null && model.promptShown
    readonly property bool lostShown: model !== null && model.lostShown

    spacing: 8
    visible: promptShown || lostShown

    RemoteSessionBanner {
        objectName: "remoteSessionPrompt"
        width: banners.width
        visible: banners.promptShown
        type: banners.promptShown ? banners.model.promptType : "info"
        title: banners.promptShown ? banners.model.promptTitle : ""
        line: banners.promptShown ? banners.model.promptLine : ""
        actionLabel: banners.promptShown ? banners.model.promptAction : ""
        actionHandler: () => banners.model.connectSession()
        dismissHandler: () => banners.model.dismiss()
    }
    RemoteSessionBanner {
        objectName: "connectionLostNotice"
        width: banners.width
        visible: banners.lostShown
        type: banners.lostShown ? banners.model.lostType : "warning"
        title: banners.lostShown ? banners.model.lostTitle : ""
        line: banners.lostShown ? banners.model.lostLine : ""
        actionLabel: banners.lostShown ? banners.model.lostAction : ""
        actionHandler: () => banners.model.connectSession()
        dismissHandler: () => banners.model.dismiss()
    }
}
