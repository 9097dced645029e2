#include "Dates.h"
#include "Interaction.h"
#include "MainWindowFixture.h"
#include "UiTestMain.h"
#include "store/Settings.h"
#include "ui/Pictures.h"
#include "ui/WindowFonts.h"
#include "ui/about/TForm_About.h"
#include "ui/alarm/TForm_Alarm.h"
#include "ui/dialogs/TForm_Exit.h"
#include "ui/statz/TForm_Statz.h"
#include "ui/widgets/Ink.h"
#include "ui/widgets/TSpeedButton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>

#include <memory>
#include <vector>

using namespace horavex;
using core::TDateTime;
using ui::TSpeedButton;

namespace {

const TDateTime Startup = testsupport::At(2002, 9, 6, 9, 0);
constexpr std::uint64_t Minute = 60 * 1000;

// A dark desktop palette, as dark themes set it: light text on dark grey, greyed disabled text.
QPalette darkPalette() {
    QPalette p;
    const QColor window(45, 45, 45);
    const QColor text(230, 230, 230);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    p.setColor(QPalette::Midlight, QColor(62, 62, 62));
    p.setColor(QPalette::Mid, QColor(35, 35, 35));
    p.setColor(QPalette::Dark, QColor(20, 20, 20));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, QColor(127, 127, 127));
    }
    return p;
}

// The application's palette for the scope of a test.
class PaletteScope {
public:
    explicit PaletteScope(const QPalette& palette) : saved_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~PaletteScope() { QApplication::setPalette(saved_); }
    PaletteScope(const PaletteScope&) = delete;
    PaletteScope& operator=(const PaletteScope&) = delete;

private:
    QPalette saved_;
};

// How a text reads in a window's picture: the area's commonest colour is its background, the
// pixel that stands out most from it its ink (anti-aliased edges only ever stand out less).
struct Reading {
    QColor background;
    QColor ink;
    double contrast = 0;
};

Reading read(const QImage& shot, const QRegion& area) {
    QHash<QRgb, int> counts;
    for (const QRect& rect : area) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                ++counts[shot.pixel(x, y) | 0xff000000u];
            }
        }
    }
    Reading reading;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            reading.background = QColor::fromRgb(it.key());
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QColor color = QColor::fromRgb(it.key());
        const double contrast = ui::ink::contrast(color, reading.background);
        if (contrast > reading.contrast) {
            reading.contrast = contrast;
            reading.ink = color;
        }
    }
    return reading;
}

// One text of a window: where its letters are drawn, in the window's coordinates, without the
// pictures of widgets lying on it.
struct Text {
    QString what;
    QRegion area;
};

QRegion withoutChildren(const QWidget* widget, const QRect& rect, const QWidget* window) {
    QRegion area(QRect(widget->mapTo(window, rect.topLeft()), rect.size()));
    for (const QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            area -= QRect(child->mapTo(window, QPoint(0, 0)), child->size());
        }
    }
    return area;
}

// The enabled, visible texts of a window: labels, group box titles and button captions.
std::vector<Text> texts(const QWidget* window) {
    std::vector<Text> result;
    const auto shown = [window](const QWidget* w) {
        return w->isVisibleTo(window) && w->isEnabled();
    };
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (shown(label) && !label->text().isEmpty()) {
            result.push_back({label->objectName() + " " + label->text(),
                              withoutChildren(label, label->contentsRect(), window)});
        }
    }
    for (const QGroupBox* box : window->findChildren<QGroupBox*>()) {
        if (shown(box) && !box->title().trimmed().isEmpty()) {
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxLabel;
            const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                             QStyle::SC_GroupBoxLabel, box);
            result.push_back({box->objectName() + " title", withoutChildren(box, title, window)});
        }
    }
    for (const TSpeedButton* button : window->findChildren<TSpeedButton*>()) {
        if (shown(button)) {
            result.push_back({button->objectName() + " caption",
                              withoutChildren(button, button->captionRect(), window)});
        }
    }
    return result;
}

QImage shot(QWidget* window) {
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Every enabled text of `window` keeps the least contrast against what is behind it.
void checkTexts(QWidget* window, const char* state) {
    const QImage picture = shot(window);
    const std::vector<Text> all = texts(window);
    QVERIFY(!all.empty());
    for (const Text& text : all) {
        const Reading r = read(picture, text.area);
        QVERIFY2(r.contrast >= ui::ink::MinContrast,
                 qPrintable(QStringLiteral("%1 in %2 (%3): %4 on %5, contrast %6")
                                .arg(text.what, window->objectName(), QLatin1String(state),
                                     r.ink.name(), r.background.name())
                                .arg(r.contrast, 0, 'f', 2)));
    }
}

// The same with every flat button's caption in the hover blue the windows give it.
void checkTextsAndHover(QWidget* window) {
    checkTexts(window, "at rest");
    for (TSpeedButton* button : window->findChildren<TSpeedButton*>()) {
        button->setFontColor(QColor(0, 0, 255));
    }
    checkTexts(window, "buttons hovered");
}

struct Fixture : uitest::MainWindowFixture {
    Fixture()
        : MainWindowFixture(
              {Startup, "Friday, September 6, 2002", "09:00", Startup + 5.0 / 1440, 5 * Minute},
              {{Startup, 0, false, "me"},
               {Startup - 1, Startup - 1 + 2.0 / 24, false, "ann"},
               {Startup - 2, Startup - 2 + 3.0 / 24, false, "ann"}}) {}
};

// Stroke width of dark text on a light picture: the mean length of the runs of dark pixels
// along its rows.
double strokeWidth(const QImage& image) {
    int runs = 0;
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                ++run;
                ++dark;
            } else if (run > 0) {
                ++runs;
                run = 0;
            }
        }
        if (run > 0) {
            ++runs;
        }
    }
    return runs == 0 ? 0 : static_cast<double>(dark) / runs;
}

QImage rendering(const QFont& font, const QString& text) {
    QImage image(QFontMetrics(font).horizontalAdvance(text) + 8, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, 15, text);
    painter.end();
    return image;
}

} // namespace

class LooksTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { uitest::loadWindowFonts(); }

    void readableInkKeepsTheStatedColoursWhereTheyRead() {
        const QColor light(240, 240, 240);
        const QColor dark(45, 45, 45);
        const QColor darkText(230, 230, 230);
        // Light desktop: the stated black and blue as they are.
        QCOMPARE(ui::ink::readable(Qt::black, light, Qt::black), QColor(Qt::black));
        QCOMPARE(ui::ink::readable(QColor(0, 0, 255), light, Qt::black), QColor(0, 0, 255));
        // Dark desktop: black becomes the palette's text, blue a lighter blue that reads.
        QCOMPARE(ui::ink::readable(Qt::black, dark, darkText), darkText);
        const QColor blue = ui::ink::readable(QColor(0, 0, 255), dark, darkText);
        QVERIFY(ui::ink::contrast(blue, dark) >= ui::ink::MinContrast);
        QVERIFY(blue.blue() > blue.red() && blue.blue() > blue.green());
        // A palette text that does not read either: black is lightened instead.
        const QColor grey = ui::ink::readable(Qt::black, dark, QColor(60, 60, 60));
        QVERIFY(ui::ink::contrast(grey, dark) >= ui::ink::MinContrast);
    }

    void everyTextReadsUnderLightAndDarkPalettes_data() {
        QTest::addColumn<bool>("darkDesktop");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void everyTextReadsUnderLightAndDarkPalettes() {
        QFETCH(bool, darkDesktop);
        const PaletteScope scope(darkDesktop ? darkPalette()
                                             : QApplication::style()->standardPalette());
        Fixture f;
        f.open();
        if (!f.form->windowShown()) {
            f.form->Popup_ShowClick();
        }
        if (!f.state.settings.ShowLog) {
            f.form->Popup_LogClick();
        }
        checkTextsAndHover(f.form);

        // The statistics window with the main window hidden, so that Show Log is there too.
        f.form->close();
        f.form->findChild<QAction*>(QStringLiteral("Popup_Statz"))->trigger();
        ui::TForm_Statz* statz = f.windows->Form_Statz();
        QVERIFY(statz);
        QVERIFY(statz->findChild<TSpeedButton*>(QStringLiteral("bt_ShowLog"))->isVisible());
        checkTextsAndHover(statz);
        // "Include current session" highlighted under the pointer.
        uitest::mouseMove(statz->findChild<QLabel*>(QStringLiteral("Lbl_CountNow")), {3, 3});
        checkTexts(statz, "include highlighted");

        ui::TForm_Exit exit;
        exit.show();
        checkTextsAndHover(&exit);

        store::Settings settings;
        settings.Alarm = 2;
        settings.Alarm2 = 7 * 3600000;
        QPointer<ui::TForm_Alarm> alarm;
        ui::TForm_Alarm::ShowAlarm(alarm, settings, [] {});
        QVERIFY(alarm);
        checkTextsAndHover(alarm);
        delete alarm.data();

        // The about box's texts lie on its own light artwork, whatever the desktop.
        f.windows->ToggleAboutBox();
        QVERIFY(f.windows->Form_About());
        checkTexts(f.windows->Form_About(), "about box");
        f.windows->ToggleAboutBox();
    }

    void disabledIncludeBoxReadsGreyed_data() {
        QTest::addColumn<bool>("darkDesktop");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void disabledIncludeBoxReadsGreyed() {
        QFETCH(bool, darkDesktop);
        const QPalette palette =
            darkDesktop ? darkPalette() : QApplication::style()->standardPalette();
        const PaletteScope scope(palette);
        // A one-entry log: the include box is greyed and disabled, its label with it.
        uitest::MainWindowFixture f(
            {Startup, "Friday, September 6, 2002", "09:00", Startup + 5.0 / 1440, 5 * Minute},
            {{Startup, 0, false, "me"}});
        f.open();
        f.form->findChild<QAction*>(QStringLiteral("Popup_Statz"))->trigger();
        ui::TForm_Statz* statz = f.windows->Form_Statz();
        QVERIFY(statz);
        auto* include = statz->findChild<QLabel*>(QStringLiteral("Lbl_CountNow"));
        QVERIFY(!include->isEnabled());
        const QImage picture = shot(statz);
        const Reading r = read(picture, withoutChildren(include, include->contentsRect(), statz));
        const QColor greyed = palette.color(QPalette::Disabled, QPalette::WindowText);
        const QColor enabled = palette.color(QPalette::Active, QPalette::WindowText);
        // Drawn in the palette's greyed text, which stands out less than the enabled text would.
        QVERIFY2(r.contrast < ui::ink::contrast(enabled, r.background),
                 qPrintable(r.ink.name() + " on " + r.background.name()));
        QVERIFY2(ui::ink::contrast(r.ink, greyed) < 1.3,
                 qPrintable(r.ink.name() + " instead of " + greyed.name()));
    }

    void boldTextIsDrawnWithThickerStrokes() {
        if (!QFontInfo(ui::tahoma(true)).bold()) {
            QSKIP("The bold Tahoma is not installed");
        }
        const QString text = QStringLiteral("Last start-up : Sessions OK");
        const double regular = strokeWidth(rendering(ui::tahoma(false), text));
        const double bold = strokeWidth(rendering(ui::tahoma(true), text));
        QVERIFY2(regular > 0 && bold >= 1.5 * regular,
                 qPrintable(QStringLiteral("regular %1, bold %2").arg(regular).arg(bold)));
        // Bold as the windows draw it: the main window's "Last start-up :" label, on the light
        // palette, against the regular date beside it.
        const PaletteScope scope(QApplication::style()->standardPalette());
        Fixture f;
        f.open();
        f.form->show();
        f.windows->Timer_RefreshTimer(); // writes the values
        QLabel* boldLabel = f.label("Lbl_LastStartup");
        QLabel* regularLabel = f.label("Val_LastStartup");
        QVERIFY(boldLabel && boldLabel->font().bold() && !regularLabel->font().bold());
        const double drawnBold = strokeWidth(boldLabel->grab().toImage());
        const double drawnRegular = strokeWidth(regularLabel->grab().toImage());
        QVERIFY2(
            drawnRegular > 0 && drawnBold >= 1.5 * drawnRegular,
            qPrintable(QStringLiteral("regular %1, bold %2").arg(drawnRegular).arg(drawnBold)));
    }

    void trayPicturesComeInSeveralSizes() {
        const QList<QSize> expected = {{16, 16}, {20, 20}, {22, 22}, {24, 24},
                                       {32, 32}, {48, 48}, {64, 64}};
        QCOMPARE(ui::Pictures::trayIconSizes().availableSizes(), expected);
        for (int list = 0; list < ui::Pictures::AnimationListCount; ++list) {
            const QList<QIcon> icons = ui::Pictures::animationIcons(list);
            QCOMPARE(icons.size(), ui::Pictures::animationFrames(list).size());
            for (const QIcon& icon : icons) {
                QCOMPARE(icon.availableSizes(), expected);
                // Each size drawn for itself: the 64 one holds more detail than the 16 one
                // scaled up would.
                const QImage big = icon.pixmap(QSize(64, 64)).toImage();
                QCOMPARE(big.size(), QSize(64, 64));
                const QImage small = icon.pixmap(QSize(16, 16))
                                         .toImage()
                                         .scaled(64, 64)
                                         .convertToFormat(big.format());
                QVERIFY(big != small);
            }
        }
        // The tray gets all of them, design picture and animation frames alike.
        Fixture f;
        f.open();
        f.windows->SetUpTrayIcon(ui::Pictures::List_ImgAnim);
        QCOMPARE(f.windows->TrayIcon().systemTrayIcon()->icon().availableSizes(), expected);
        f.windows->TrayIcon().advanceFrame();
        QCOMPARE(f.windows->TrayIcon().systemTrayIcon()->icon().availableSizes(), expected);
        QCOMPARE(f.windows->TrayIcon().Images().first().size(), QSize(16, 16));
    }
};

HORAVEX_UI_TEST(LooksTest)
#include "LooksTest.moc"
