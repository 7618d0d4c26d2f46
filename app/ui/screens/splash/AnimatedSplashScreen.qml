import QtQuick
import Veln

// The first page: the splash artwork. Two seconds after it is shown it asks the onboarding
// flow where to go; a splash that is gone by then never navigates (the timer dies with it).
SplashArtwork {
    id: splash
    objectName: "animatedSplashScreen"

    // Emitted once, two seconds (of the application's clock) after the splash was created.
    signal delayElapsed()

    // The timer below lives and dies with this page, so a splash that is gone never gets here.
    onDelayElapsed: OnboardingProvider.startNavigateFromSplash()

    ClockTimer {
        interval: 2000
        running: true
        onTriggered: splash.delayElapsed()
    }
}
