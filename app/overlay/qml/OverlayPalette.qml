import QtQuick

// The overlay's colours and text sizes: the app theme's roles, with the
// Lato family for its text.
QtObject {
    readonly property color primary: "#1132EE"
    readonly property color textOnPrimary: "#FFFFFF"
    readonly property var accentGradient: ["#7A44FF", "#2670FF", "#00C8FF"]
    readonly property color successText: "#2E7D32"
    readonly property color success: "#479E4C"
    readonly property color error: "#BB1411"
    readonly property color warning: "#CC7A00"
    readonly property color cardBackground: "#FFFFFF"
    readonly property color cardBorder: "#E3E6EF"
    // Hovered and selected backgrounds.
    readonly property color lightTint: "#F1F3FE"
    readonly property color darkText: "#1A1A1A"
    readonly property color lightText: "#FFFFFF"
    readonly property color shadow: "#33000000"
    readonly property color white: "#FFFFFF"
    readonly property color ink: "#1A1A1A"
    readonly property color selection: "#FF1A73E8"
    readonly property string fontFamily: "Lato"
    readonly property string iconFont: "Material Icons"
}
