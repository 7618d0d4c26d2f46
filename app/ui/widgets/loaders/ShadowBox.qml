import QtQuick
import Qt5Compat.GraphicalEffects
import Veln

// A white card with one soft shadow (0x0F000000, blur 40 and spread 10, radius-scaled, no
// offset). Its child is padded by 16 design units on every side unless padding is set; an
// outer margin is none unless set. radius is used as given.
Item {
    id: box

    default property alias content: holder.data
    property real radius: 0
    property real padding: ScreenScale.r(16)
    property real leftPadding: padding
    property real topPadding: padding
    property real rightPadding: padding
    property real bottomPadding: padding
    property real margin: 0
    property real leftMargin: margin
    property real topMargin: margin
    property real rightMargin: margin
    property real bottomMargin: margin

    readonly property Item card: card
    readonly property Item contentHolder: holder

    readonly property Item child: holder.children.length > 0 ? holder.children[0] : null
    implicitWidth: leftMargin + leftPadding + (child ? child.implicitWidth : 0) + rightPadding + rightMargin
    implicitHeight: topMargin + topPadding + (child ? child.implicitHeight : 0) + bottomPadding + bottomMargin

    RectangularGlow {
        anchors.fill: card
        anchors.margins: -ScreenScale.r(10)
        glowRadius: ScreenScale.r(40)
        spread: 0
        color: AppColors.shadow
        cornerRadius: box.radius + ScreenScale.r(10) + glowRadius
    }

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.leftMargin: box.leftMargin
        anchors.topMargin: box.topMargin
        anchors.rightMargin: box.rightMargin
        anchors.bottomMargin: box.bottomMargin
        radius: box.radius
        color: "white"
    }

    Item {
        id: holder
        anchors.fill: card
        anchors.leftMargin: box.leftPadding
        anchors.topMargin: box.topPadding
        anchors.rightMargin: box.rightPadding
        anchors.bottomMargin: box.bottomPadding
    }
}
