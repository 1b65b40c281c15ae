import QtQuick

// Updates are managed by the organisation: the message alone, no action
// and no dismiss.
UpdateBanner {
    tone: "danger"
    action: null
    dismissHandler: null
}
