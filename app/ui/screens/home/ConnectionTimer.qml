import QtQuick
import Veln

// The time connected, "HH:MM:SS", dimmed while no session runs; 00:00:00 when disconnected.
StyledText {
    objectName: "connectionTimer"
    textStyle: VelnVpnStyles.timerExtraLarge
    color: AppColors.ink
    opacity: VpnProvider.isSessionRunning ? 1 : 0.4
    text: VpnProvider.status === VPNStatus.Disconnected ? "00:00:00" : VpnProvider.connectionTimeText
    horizontalAlignment: Text.AlignHCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
