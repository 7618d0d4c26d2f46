import QtQuick
import Veln

// The application frame: a dark backdrop filling the window and, centred on it, the 390 × 844
// design frame with rounded corners in which the whole interface is drawn. The frame is never
// larger than the window: in a smaller window (a laptop screen leaves 390 × 700) it takes the
// window's width or height, so nothing is cut off. Sizes inside scale with the window's view
// size (ScreenScale), which in a smaller window is the frame's. Right-to-left languages
// mirror the layout. Start-up shows the frame with the splash's artwork first (launching)
// and the routed interface once its services exist. A translation table that cannot be
// loaded replaces everything with a plain error view.
Item {
    id: root
    anchors.fill: parent

    // Set by start-up while the services it awaits are not there yet.
    property bool launching: false

    LayoutMirroring.enabled: Translator.rightToLeft
    LayoutMirroring.childrenInherit: true

    // The scaling factors follow the window's view, recomputed on every resize.
    Binding {
        target: ScreenScale
        property: "viewWidth"
        value: root.width
        when: root.width > 0
    }
    Binding {
        target: ScreenScale
        property: "viewHeight"
        value: root.height
        when: root.height > 0
    }

    Item {
        id: interfaceLayer
        objectName: "interface"
        anchors.fill: parent
        visible: Translator.loadError.length === 0

        Rectangle {
            anchors.fill: parent
            color: AppColors.backdrop
        }

        Item {
            id: frame
            objectName: "designFrame"
            width: Math.min(ScreenScale.designWidth, root.width)
            height: Math.min(ScreenScale.designHeight, root.height)
            anchors.centerIn: parent
            clip: true

            Rectangle {
                anchors.fill: parent
                color: AppTheme.pageBackground
            }

            // While the services start, the frame shows the splash's artwork by itself, as one
            // picture painted before the first frame (LaunchPicture); the routed interface (whose
            // first page is the splash, drawn by Qt Quick) takes its place in one step.
            Loader {
                objectName: "launchSplash"
                anchors.fill: parent
                active: root.launching
                sourceComponent: Image {
                    objectName: "launchPicture"
                    source: "image://launch/splash"
                    cache: false
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "Veln VPN"
                }
            }

            Loader {
                objectName: "routedInterface"
                anchors.fill: parent
                active: !root.launching
                source: "RoutedInterface.qml"
            }
        }

        // Rounded corners without an offscreen layer: a border in the backdrop colour whose inner
        // edge has radius 16 covers the frame's corners (the backdrop is a flat colour). Only
        // where the backdrop surrounds the frame: where the frame meets the window's edge the
        // covered corners would be dark notches in the window's own corners (black to the eye on
        // a light desktop), so there the frame's corners are square.
        Rectangle {
            objectName: "frameCorners"
            visible: frame.width < root.width && frame.height < root.height
            readonly property int cover: 24
            anchors.centerIn: frame
            width: frame.width + 2 * cover
            height: frame.height + 2 * cover
            radius: 16 + cover
            color: "transparent"
            border.width: cover
            border.color: AppColors.backdrop
            antialiasing: true
        }
    }

    Loader {
        anchors.fill: parent
        active: Translator.loadError.length > 0
        sourceComponent: TranslationErrorView {
            objectName: "translationError"
            message: Translator.loadError
        }
    }
}
