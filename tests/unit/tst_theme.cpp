// Theme pieces: time spans as text, opacity on colours, named styles and their copies.
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "theme/text_style.h"
#include "theme/velnvpn_styles.h"
#include "utils/color_adjust.h"
#include "utils/duration_format.h"

#include <QDir>
#include <QFontInfo>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTest>

using namespace veln;
using namespace std::chrono;

class ThemeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatTime_data();
    void formatTime();
    void formatTimeForQml();
    void applyOpacity_data();
    void applyOpacity();
    void colorFilterKeepsCoverage();
    void styleWithColourKeepsTheRest_data();
    void styleWithColourKeepsTheRest();
    void styleTable_data();
    void styleTable();
    void fontFromStyle();
    void bundledFontsAreLoaded();
    void themeSelectsBasicStyle();
};

void ThemeTest::formatTime_data()
{
    QTest::addColumn<qint64>("microseconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << qint64(0) << "00:00:00";
    QTest::newRow("3,599.9 s drops the fraction") << qint64(3'599'900'000) << "00:59:59";
    QTest::newRow("one day is not wrapped") << qint64(86'400'000'000) << "24:00:00";
    QTest::newRow("three-digit hours") << qint64(360'000'000'000) << "100:00:00";
    QTest::newRow("mixed") << qint64((3600 + 2 * 60 + 3) * 1'000'000LL) << "01:02:03";
    QTest::newRow("just under a second") << qint64(999'999) << "00:00:00";
    QTest::newRow("negative shows zero") << qint64(-5'000'000) << "00:00:00";
}

void ThemeTest::formatTime()
{
    QFETCH(qint64, microseconds);
    QFETCH(QString, expected);
    QCOMPARE(DurationFormat::formatTime(std::chrono::microseconds(microseconds)), expected);
}

void ThemeTest::formatTimeForQml()
{
    QCOMPARE(DurationFormat().formatTime(3'599'900.0), QStringLiteral("00:59:59"));
    QCOMPARE(DurationFormat().formatTime(qQNaN()), QStringLiteral("00:00:00"));
}

void ThemeTest::applyOpacity_data()
{
    QTest::addColumn<uint>("color");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<uint>("expected");

    QTest::newRow("0.15 on alert red") << uint(0xFFE25A5A) << 0.15 << uint(0x26E25A5A);
    QTest::newRow("0.05 on alert red") << uint(0xFFE25A5A) << 0.05 << uint(0x0CE25A5A);
    QTest::newRow("1") << uint(0xFFE25A5A) << 1.0 << uint(0xFFE25A5A);
    QTest::newRow("0") << uint(0xFFE25A5A) << 0.0 << uint(0x00E25A5A);
    QTest::newRow("replaces, not multiplies") << uint(0x331F1F22) << 0.5 << uint(0x7F1F1F22);
}

void ThemeTest::applyOpacity()
{
    QFETCH(uint, color);
    QFETCH(double, opacity);
    QFETCH(uint, expected);
    QCOMPARE(ColorAdjust::applyOpacity(QColor::fromRgba(color), opacity).rgba(), QRgb(expected));
}

void ThemeTest::colorFilterKeepsCoverage()
{
    QImage icon(3, 1, QImage::Format_ARGB32);
    icon.setPixel(0, 0, qRgba(255, 0, 0, 255)); // fully drawn
    icon.setPixel(1, 0, qRgba(0, 0, 255, 128)); // half covered (an antialiased edge)
    icon.setPixel(2, 0, qRgba(0, 0, 0, 0));     // not drawn
    const QImage tinted = ColorAdjust::colorFilter(icon, Qt::white).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(tinted.pixel(0, 0), qRgba(255, 255, 255, 255));
    QCOMPARE(qAlpha(tinted.pixel(1, 0)), 128);
    QCOMPARE(qRed(tinted.pixel(1, 0)), 255);
    QCOMPARE(qBlue(tinted.pixel(1, 0)), 255);
    QCOMPARE(qAlpha(tinted.pixel(2, 0)), 0);
}

void ThemeTest::styleWithColourKeepsTheRest_data()
{
    QTest::addColumn<TextStyle>("style");
    QTest::newRow("buttonTextVariant (letter spacing)") << VelnVpnStyles::buttonTextVariant();
    QTest::newRow("link (underline)") << VelnVpnStyles::link();
    QTest::newRow("timerExtraLarge (font's own height)") << VelnVpnStyles::timerExtraLarge();
}

void ThemeTest::styleWithColourKeepsTheRest()
{
    QFETCH(TextStyle, style);
    QVERIFY(!style.hasColor());
    const TextStyle copy = style.withColor(QColor::fromRgba(AppColors::kAccent));
    QCOMPARE(copy.color(), QColor::fromRgba(0xFFECA412));
    QCOMPARE(copy.family(), style.family());
    QCOMPARE(copy.size(), style.size());
    QCOMPARE(copy.weight(), style.weight());
    QCOMPARE(copy.height(), style.height());
    QCOMPARE(copy.letterSpacing(), style.letterSpacing());
    QCOMPARE(copy.underline(), style.underline());
    QCOMPARE(copy.withColor(QColor()), style);
}

void ThemeTest::styleTable_data()
{
    QTest::addColumn<TextStyle>("style");
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("weight");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("letterSpacing");
    QTest::addColumn<bool>("underline");

    QTest::newRow("titleLarge") << VelnVpnStyles::titleLarge() << "Inter" << 24.0 << 600 << 1.16 << 0.0 << false;
    QTest::newRow("titleMedium") << VelnVpnStyles::titleMedium() << "Inter" << 18.0 << 500 << 1.33 << 0.0 << false;
    QTest::newRow("connectionButtonText")
        << VelnVpnStyles::connectionButtonText() << "Inter" << 18.0 << 500 << 1.33 << 0.0 << false;
    QTest::newRow("securityTitleText") << VelnVpnStyles::securityTitleText() << "Inter" << 28.0 << 600 << 1.2 << 0.0
                                       << false;
    QTest::newRow("securityStatusText") << VelnVpnStyles::securityStatusText() << "Inter" << 16.0 << 500 << 1.75 << 0.0
                                        << false;
    QTest::newRow("dialogTitle") << VelnVpnStyles::dialogTitle() << "Poppins" << 18.0 << 600 << 1.27 << 0.0 << false;
    QTest::newRow("dialogBody") << VelnVpnStyles::dialogBody() << "Inter" << 16.0 << 400 << 1.25 << 0.0 << false;
    QTest::newRow("bodyVariant") << VelnVpnStyles::bodyVariant() << "Inter" << 16.0 << 400 << 1.5 << 0.0 << false;
    QTest::newRow("subtitleText") << VelnVpnStyles::subtitleText() << "Inter" << 12.0 << 400 << 1.92 << 0.0 << false;
    QTest::newRow("buttonTextVariant") << VelnVpnStyles::buttonTextVariant() << "Inter" << 16.0 << 500 << 1.5 << 0.15
                                       << false;
    QTest::newRow("link") << VelnVpnStyles::link() << "Inter" << 16.0 << 400 << 1.25 << 0.0 << true;
    QTest::newRow("footerLink") << VelnVpnStyles::footerLink() << "Inter" << 14.0 << 400 << 1.15 << 0.0 << true;
    QTest::newRow("tabBarItem") << VelnVpnStyles::tabBarItem() << "Inter" << 12.0 << 400 << 1.33 << 0.4 << false;
    QTest::newRow("menuItemTitle") << VelnVpnStyles::menuItemTitle() << "Inter" << 16.0 << 400 << 1.39 << 0.0 << false;
    QTest::newRow("profileNameText") << VelnVpnStyles::profileNameText() << "Inter" << 16.0 << 500 << 1.56 << 0.0
                                     << false;
    QTest::newRow("timerExtraLarge") << VelnVpnStyles::timerExtraLarge() << "Poppins" << 54.0 << 500 << 0.0 << 0.0
                                     << false;
}

void ThemeTest::styleTable()
{
    QFETCH(TextStyle, style);
    QFETCH(QString, family);
    QFETCH(double, size);
    QFETCH(int, weight);
    QFETCH(double, height);
    QFETCH(double, letterSpacing);
    QFETCH(bool, underline);
    QCOMPARE(style.family(), family);
    QCOMPARE(style.size(), size);
    QCOMPARE(style.weight(), weight);
    QCOMPARE(style.height(), height);
    QCOMPARE(style.letterSpacing(), letterSpacing);
    QCOMPARE(style.underline(), underline);
    QVERIFY(!style.hasColor());
}

void ThemeTest::fontFromStyle()
{
    const TextStyle &style = VelnVpnStyles::buttonTextVariant();
    const QFont font = style.font(1.1);
    QCOMPARE(font.pixelSize(), 18); // 16 × 1.1, whole pixels
    QCOMPARE(font.weight(), QFont::Medium);
    QVERIFY(qAbs(font.letterSpacing() - 0.15) <= 1.0 / 64); // QFont keeps 1/64 pixel steps
    QCOMPARE(style.lineHeightPixels(1.0), 24.0);
    QCOMPARE(VelnVpnStyles::timerExtraLarge().lineHeightPixels(1.0), 0.0);
}

void ThemeTest::bundledFontsAreLoaded()
{
    // Any font file under the folder counts, also in subfolders; anything else is skipped.
    const QString inter = QStringLiteral("/usr/share/fonts/opentype/inter/Inter-Medium.otf");
    if (!QFile::exists(inter))
        QSKIP("fonts-inter is not installed (scripts/setup installs it)");
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("nested")));
    QVERIFY(QFile::copy(inter, folder.filePath(QStringLiteral("nested/Inter-Medium.otf"))));
    QFile notAFont(folder.filePath(QStringLiteral("Broken.ttf")));
    QVERIFY(notAFont.open(QIODevice::WriteOnly));
    notAFont.write("not a font");
    notAFont.close();

    const QStringList families = AppTheme::loadFonts(folder.path());
    QVERIFY2(families.contains(QStringLiteral("Inter")), qPrintable(families.join(',')));
    QFont medium(QStringLiteral("Inter"));
    medium.setWeight(QFont::Medium);
    QCOMPARE(QFontInfo(medium).family(), QStringLiteral("Inter"));
}

void ThemeTest::themeSelectsBasicStyle()
{
    AppTheme::install();
    QCOMPARE(QQuickStyle::name(), QStringLiteral("Basic"));
    QCOMPARE(AppTheme().appBarTitleStyle(), VelnVpnStyles::titleMedium().withColor(QColor::fromRgba(0xFF1F1F22)));
    QCOMPARE(AppTheme().pageBackground(), QColor(Qt::white));
    QCOMPARE(AppTheme().appBarBackground().alpha(), 0);
}

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
