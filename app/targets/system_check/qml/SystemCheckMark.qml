import QtQuick
import Ovelin.Shell

// The system check's mark of an outcome: "done", "caution", "error",
// "skipped", "blocked", or "open" for a step not done yet.
Text {
    id: mark

    property string kind: "open"

    objectName: "systemCheckMark"
    font.family: Styles.iconFont
    font.pixelSize: 20
    text: kind === "done" ? "\ue86c"
          : kind === "caution" ? "\ue002"
          : kind === "error" ? "\ue000"
          : kind === "skipped" ? "\ue15d"
          : kind === "blocked" ? "\ue14b"
          : "\ue836"
    color: kind === "done" ? "#1E8E3E"
           : kind === "caution" ? "#CC7A00"
           : kind === "error" || kind === "blocked" ? Styles.error
           : "#8E8E93"
}
