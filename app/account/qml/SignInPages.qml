import QtQuick
import Ovelin.Shell

// The signed-out pages: the router's page ("login", "otp-verify", "signup"
// or "forgot-password"), each with a view model of its own from `signIn`
// (SignInScreens) for as long as it is shown.
Item {
    id: pages

    property var router: null
    property var signIn: null
    readonly property string page: router !== null ? router.pageName : ""
    readonly property var orbiskHandler: signIn !== null ? () => pages.signIn.openOrbiskWebApp() : null

    objectName: "signInPages"

    Loader {
        anchors.fill: parent
        sourceComponent: pages.signIn === null ? unavailable
                       : pages.page === "otp-verify" ? otpPage
                       : pages.page === "signup" ? signupPage
                       : pages.page === "forgot-password" ? forgotPage
                       : loginPage
    }
    Component {
        id: loginPage
        LoginScreen {
            router: pages.router
            orbiskHandler: pages.orbiskHandler
            storedSignInNotice: pages.signIn !== null ? pages.signIn.storedSignInNotice : ""
            unsentNotice: pages.signIn !== null ? pages.signIn.unsentNotice : ""
            Component.onCompleted: model = pages.signIn.openLogin()
            Component.onDestruction: pages.signIn.close(model)
        }
    }
    Component {
        id: otpPage
        OtpVerificationScreen {
            router: pages.router
            orbiskHandler: pages.orbiskHandler
            email: pages.router.routeEmail
            Component.onCompleted: model = pages.signIn.openOtpVerification()
            Component.onDestruction: pages.signIn.close(model)
        }
    }
    Component {
        id: signupPage
        SignupScreen {
            router: pages.router
            orbiskHandler: pages.orbiskHandler
            Component.onCompleted: model = pages.signIn.openSignup()
            Component.onDestruction: pages.signIn.close(model)
        }
    }
    Component {
        id: forgotPage
        ForgotPasswordScreen {
            router: pages.router
            orbiskHandler: pages.orbiskHandler
            initialEmail: pages.router.routeEmail
            Component.onCompleted: model = pages.signIn.openForgotPassword()
            Component.onDestruction: pages.signIn.close(model)
        }
    }
    // Before the account services are there: the page's title only.
    Component {
        id: unavailable
        AuthPageLayout {
            objectName: "signInUnavailable"
            Text {
                text: pages.router !== null ? pages.router.pageTitle : ""
                font.pixelSize: Styles.typography.headline.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
        }
    }
}
