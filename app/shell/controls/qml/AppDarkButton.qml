import QtQuick

// One of the shared text buttons; its look is the style table's "AppDarkButton".
AppTextButton {
    variant: "AppDarkButton"
}
