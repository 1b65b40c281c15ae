import QtQuick
import Ovelin.Shell

// The system check's mark of an outcome: "done", "caution", "error",
// "skipped", "blocked", or "open" for a step not done yet, "current" for
// the step chosen but not run yet.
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
          : kind === "current" ? "\ue837"
          : "\ue836"
    color: kind === "done" ? "#1E8E3E"
           : kind === "caution" ? "#CC7A00"
           : kind === "error" || kind === "blocked" ? Styles.error
           : kind === "current" ? Styles.primary
           : "#8E8E93"
}
