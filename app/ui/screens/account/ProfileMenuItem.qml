import QtQuick
import Qt5Compat.GraphicalEffects
import Veln

// Who is signed in: a round avatar (the photo through the image cache, the placeholder without
// one or when it cannot be loaded), and the name above the e-mail address on one line. While
// the user is not known yet, two shimmering bars stand in for the details. Not tappable.
Item {
    id: profile
    objectName: "profileMenuItem"

    property var user: ({"isValid": false})
    readonly property bool known: user !== null && user !== undefined && user.isValid === true

    implicitHeight: ScreenScale.h(80)

    Accessible.role: Accessible.StaticText
    Accessible.name: known ? user.fullName + ", " + user.email : ""

    Item {
        id: avatar
        anchors.left: parent.left
        anchors.leftMargin: ScreenScale.w(12)
        anchors.verticalCenter: parent.verticalCenter
        width: ScreenScale.r(48)
        height: ScreenScale.r(48)

        readonly property bool hasPhoto: profile.known && profile.user.photo !== ""
        readonly property bool showPhoto: hasPhoto && photo.status === Image.Ready

        Image {
            id: photo
            objectName: "profilePhoto"
            anchors.fill: parent
            source: avatar.hasPhoto ? profile.user.photo : ""
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: width * 2
            sourceSize.height: height * 2
            visible: avatar.showPhoto && !round.visible
        }

        // The photo cut to a circle where shader effects exist; square corners on the software
        // renderer.
        OpacityMask {
            id: round
            anchors.fill: parent
            visible: avatar.showPhoto && GraphicsInfo.api !== GraphicsInfo.Software
            source: photo
            maskSource: circle
        }

        Rectangle {
            id: circle
            anchors.fill: parent
            radius: width / 2
            visible: false
        }

        Image {
            objectName: "profilePlaceholder"
            anchors.fill: parent
            visible: !avatar.showPhoto
            source: "qrc:/assets/images/avatar_placeholder.png"
            sourceSize.width: width * 2
            sourceSize.height: height * 2
        }
    }

    Column {
        anchors.left: avatar.right
        anchors.leftMargin: ScreenScale.w(14)
        anchors.right: parent.right
        anchors.rightMargin: ScreenScale.w(12)
        anchors.verticalCenter: parent.verticalCenter
        visible: profile.known

        StyledText {
            objectName: "profileName"
            width: parent.width
            textStyle: VelnVpnStyles.profileNameText
            color: AppColors.ink
            text: profile.known ? profile.user.fullName : ""
            maximumLineCount: 1
            elide: Text.ElideRight
        }

        StyledText {
            objectName: "profileEmail"
            width: parent.width
            textStyle: VelnVpnStyles.subtitleText
            color: AppColors.inkMuted
            text: profile.known ? profile.user.email : ""
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    ShimmerWrapper {
        objectName: "profileShimmer"
        anchors.left: avatar.right
        anchors.leftMargin: ScreenScale.w(14)
        anchors.verticalCenter: parent.verticalCenter
        width: ScreenScale.w(160)
        height: ScreenScale.h(34)
        visible: !profile.known

        Column {
            spacing: ScreenScale.h(10)
            ShimmerBox { width: ScreenScale.w(160); height: ScreenScale.h(14); radius: ScreenScale.r(4) }
            ShimmerBox { width: ScreenScale.w(100); height: ScreenScale.h(10); radius: ScreenScale.r(4) }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: ScreenScale.w(12)
        anchors.rightMargin: ScreenScale.w(12)
        height: 1
        color: AppColors.divider
    }
}
