import QtQuick
import Veln

// Covers the whole screen while a screen waits: the muted dim layer with a medium loader in
// the middle. It takes every tap, so nothing below can be used meanwhile.
Rectangle {
    id: overlay

    anchors.fill: parent
    color: AppColors.inkMuted
    // What a screen reader meets instead of the controls it covers.
    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("loading")

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
    }

    LoaderIndicator {
        anchors.centerIn: parent
        variant: LoaderVariant.Medium
    }
}
