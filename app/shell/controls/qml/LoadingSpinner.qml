import QtQuick
import Ovelin.Shell

// The small progress circle: 20 x 20, a 2 px stroke in the accent blue.
Spinner {
    objectName: "loadingSpinner"
    size: 20
    strokeWidth: 2
    color: "#1132EE"
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "LoadingSpinner"
}
