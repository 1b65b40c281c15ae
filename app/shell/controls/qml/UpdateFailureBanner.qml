import QtQuick

// An update that failed, with "Retry".
UpdateBanner {
    property var retryHandler: null

    tone: "danger"
    actionLabel: "Retry"
    actionSemanticsLabel: "Retry update"
    action: retryHandler
}
