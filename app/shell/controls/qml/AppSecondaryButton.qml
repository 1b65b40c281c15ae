import QtQuick

// One of the shared text buttons; its look is the style table's "AppSecondaryButton".
AppTextButton {
    variant: "AppSecondaryButton"
}
