import QtQuick
import Veln

// The application frame: a dark backdrop filling the window and, centred on it, the fixed
// 390 × 844 design frame with rounded corners in which the whole interface is drawn.
// Sizes inside scale with the window's view size (ScreenScale); right-to-left languages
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
            width: 390
            height: 844
            anchors.centerIn: parent
            clip: true

            Rectangle {
                anchors.fill: parent
                color: AppTheme.pageBackground
            }

            // While the services start, the frame shows the splash's artwork by itself; the
            // routed interface (whose first page is the splash) takes its place in one step.
            Loader {
                objectName: "launchSplash"
                anchors.fill: parent
                active: root.launching
                sourceComponent: SplashArtwork { }
            }

            Loader {
                objectName: "routedInterface"
                anchors.fill: parent
                active: !root.launching
                source: "RoutedInterface.qml"
            }
        }

        // Rounded corners without an offscreen layer: a border in the backdrop colour whose inner
        // edge has radius 16 covers the frame's corners (the backdrop is a flat colour).
        Rectangle {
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
