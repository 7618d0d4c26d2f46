pragma Singleton
import QtQml

// Design-unit scaling: every size in the screens is written for the 390 × 844 design frame
// and converted with these factors. The root feeds the window's view size; the factors (and
// every binding that uses w(), h(), r() or sp()) follow each resize.
QtObject {
    readonly property real designWidth: 390
    readonly property real designHeight: 844

    // The window's view size (not the design frame's).
    property real viewWidth: designWidth
    property real viewHeight: designHeight

    readonly property real scaleWidth: viewWidth > 0 ? viewWidth / designWidth : 1
    readonly property real scaleHeight: viewHeight > 0 ? viewHeight / designHeight : 1
    // Radii (and insets marked radius-scaled) follow the smaller factor.
    readonly property real scaleRadius: Math.min(scaleWidth, scaleHeight)
    // Font sizes follow the width factor. Minimum-text adaptation is on, but with fonts resolved
    // by width it only matters to code that asks for minTextScale explicitly.
    readonly property bool minTextAdapt: true
    readonly property bool splitScreenMode: false
    readonly property real scaleText: scaleWidth
    readonly property real minTextScale: Math.min(scaleWidth, scaleHeight)

    function setViewSize(width, height) {
        viewWidth = width
        viewHeight = height
    }

    function w(value) { return value * scaleWidth }
    function h(value) { return value * scaleHeight }
    function r(value) { return value * scaleRadius }
    function sp(value) { return value * scaleText }
}
