import QtQuick
import QtQuick.Controls.Fusion as Fusion
import Ovelin.Shell

// The theme's stock button: the platform style's button, at least the
// theme's minimum size and with the theme's room around its label. A button
// that sets its own width or height keeps it.
Fusion.Button {
    readonly property var themeMetrics: Styles.stockButton

    horizontalPadding: themeMetrics.horizontalPadding
    verticalPadding: themeMetrics.verticalPadding
    implicitWidth: Math.max(themeMetrics.minWidth, implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(themeMetrics.minHeight, implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
}
