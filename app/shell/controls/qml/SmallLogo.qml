import QtQuick
import Ovelin.Shell

// The company's small logo mark: 56 x 56 in the theme's primary colour.
TintedImage {
    objectName: "smallLogo"
    asset: "assets/ovelin_logo_small.svg"
    size: 56
    tint: Styles.primary
}
