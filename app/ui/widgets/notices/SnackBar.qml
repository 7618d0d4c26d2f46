import QtQuick
import QtQuick.Layouts
import Veln

// One notice strip: the type's icon (tinted white, its own size) and the message in white
// bodyVariant that takes the remaining width and wraps, on a pill in the type's colour.
Rectangle {
    id: strip

    property string text
    property url icon

    radius: ScreenScale.r(58)
    implicitHeight: row.implicitHeight + 2 * ScreenScale.r(12)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: ScreenScale.r(16)
        anchors.rightMargin: ScreenScale.r(16)
        anchors.topMargin: ScreenScale.r(12)
        anchors.bottomMargin: ScreenScale.r(12)
        spacing: ScreenScale.w(10)

        TintedIcon {
            objectName: "snackBarIcon"
            source: strip.icon
            color: "white"
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: implicitHeight
            Layout.alignment: Qt.AlignVCenter
        }

        StyledText {
            objectName: "snackBarText"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            textStyle: VelnVpnStyles.bodyVariant
            color: "white"
            wrapMode: Text.Wrap
            text: strip.text
        }
    }
}
