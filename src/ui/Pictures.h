#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

namespace horavex::ui {

// The program's own pictures, drawn as SVG files in resources/ and rendered at build time at the
// size each one is designed for (times the device pixel ratios screens commonly have; see
// PictureFiles). The pixmaps are served at the screen's ratio and cached.
// All functions need a QGuiApplication.
class Pictures {
public:
    // The three tray animations.
    enum AnimationList : int { List_ImgAnim = 0, List_ImgAnim2 = 1, List_ImgAnim3 = 2 };
    static constexpr int AnimationListCount = 3;

    // The clock icon of the program, scalable (window icon, tray design icon).
    static QIcon programIcon();
    // The program icon rendered at 16 x 16: the tray's design picture.
    static QPixmap trayIcon();

    // Frames of one animation list, 16 x 16 each: 8, 8 and 5 frames. Empty for an unknown list.
    static QList<QPixmap> animationFrames(int list);

    // The same tray pictures as icons holding a rendering for each of PictureFiles::TraySizes
    // (16 to 64 pixels), so a tray host that draws its icons larger draws them sharp.
    static QIcon trayIconSizes();
    static QList<QIcon> animationIcons(int list);

    // List_ImgButtons, 11 x 11: 0 is the log button's glyph while the log is folded (arrow down),
    // 1 while it is shown (arrow up). A null pixmap for any other index.
    static constexpr int ButtonGlyphCount = 2;
    static QPixmap buttonGlyph(int index);

    // The glyphs with a greyed disabled picture: "Bt_ClearLog" and "Bt_Log2File" (16 x 16), and
    // "OK" (the tick every window's OK button shows) and "Abort" (13 x 13). A null icon for any
    // other name.
    static QIcon buttonIcon(const QString& buttonName);

    // A named picture at its own size: the tray menu's "Icon_Show", "Icon_Hide",
    // "Icon_ViewLog", "Icon_Optionz", "Icon_Statz", "Icon_Alarm" (13 x 13), "Icon_Exit"
    // (13 x 12), and "Icon_Login", "Icon_Logout" (12 x 12), "Icon_Session", "Icon_User"
    // (10 x 13), and the about box's artwork "Img_Background" (365 x 183) and its hidden picture
    // "Img_Varno2" (57 x 17). A null pixmap for an unknown name.
    static QPixmap picture(const QString& name);
    // The names picture() knows.
    static QStringList pictureNames();
};

} // namespace horavex::ui
