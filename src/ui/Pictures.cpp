#include "Pictures.h"

#include "PictureFiles.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmapCache>
#include <QResource>

#include <array>
#include <cmath>

// The pictures (rendered from the SVG drawings at build time) live in this static library; the
// resource initialiser has to be referenced explicitly or the linker drops it.
static void initPictureResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(horavex_pictures);
        return true;
    }();
    (void)done;
}

namespace horavex::ui {

namespace {

struct NamedPicture {
    const char* name;
    const char* file;
};

constexpr std::array<NamedPicture, 13> NamedPictures{{
    {"Icon_Show", "icon_show.svg"},
    {"Icon_Hide", "icon_hide.svg"},
    {"Icon_ViewLog", "icon_viewlog.svg"},
    {"Icon_Optionz", "icon_optionz.svg"},
    {"Icon_Statz", "icon_statz.svg"},
    {"Icon_Alarm", "icon_alarm.svg"},
    {"Icon_Exit", "icon_exit.svg"},
    {"Icon_Login", "icon_login.svg"},
    {"Icon_Logout", "icon_logout.svg"},
    {"Icon_Session", "icon_session.svg"},
    {"Icon_User", "icon_user.svg"},
    {"Img_Background", "about_background.svg"},
    {"Img_Varno2", "about_hidden.svg"},
}};

constexpr std::array<int, Pictures::AnimationListCount> FrameCounts{8, 8, 5};

QString resourcePath(const QString& file) {
    return QStringLiteral(":/pictures/") + file;
}

QImage loadImage(const QString& file) {
    initPictureResources();
    const QResource resource(resourcePath(file));
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return {};
    return PictureFiles::decode(resource.data(), resource.size());
}

// One drawing ("anim1_0.svg") at its own size, scaled by the device pixel ratio so it stays
// sharp on high-density screens: the rendering made for that ratio at build time, or for a ratio
// that was not rendered, the next larger rendering (the largest, for a backdrop) scaled to the
// same pixel size.
QPixmap render(const QString& file, qreal ratio) {
    const QString key = QStringLiteral("horavex-picture:%1@%2").arg(file).arg(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    const QString base = file.chopped(4); // without ".svg"
    QImage image = loadImage(PictureFiles::picture(base, 100));
    if (image.isNull())
        return {};
    if (ratio != 1.0) {
        const QSize size = image.size() * ratio;
        const int percent =
            PictureFiles::renderedPercent(static_cast<int>(std::lround(ratio * 100)),
                                          PictureFiles::isBackdrop(image.width(), image.height()));
        image = loadImage(PictureFiles::picture(base, percent));
        if (image.size() != size)
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

qreal screenRatio() {
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return ratio > 0 ? ratio : 1.0;
}

QPixmap render(const QString& file) {
    return render(file, screenRatio());
}

// A tray drawing ("anim1_0") at every tray size, each rendered for its size.
QIcon trayPictures(const QString& base) {
    QIcon icon;
    for (int size : PictureFiles::TraySizes)
        icon.addPixmap(QPixmap::fromImage(loadImage(PictureFiles::trayPicture(base, size))));
    return icon;
}

} // namespace

QIcon Pictures::programIcon() {
    // The clock at the sizes a window icon is built from, each one drawn for its size; the
    // 16 px one is the tray's picture.
    QIcon icon;
    for (int size : PictureFiles::ProgramIconSizes)
        icon.addPixmap(QPixmap::fromImage(loadImage(PictureFiles::programIcon(size))));
    return icon;
}

QPixmap Pictures::trayIcon() {
    return render(QStringLiteral("horavex.svg"));
}

QList<QPixmap> Pictures::animationFrames(int list) {
    QList<QPixmap> frames;
    if (list < 0 || list >= AnimationListCount)
        return frames;
    const int count = FrameCounts[static_cast<std::size_t>(list)];
    frames.reserve(count);
    for (int i = 0; i < count; ++i)
        frames.append(render(QStringLiteral("anim%1_%2.svg").arg(list + 1).arg(i)));
    return frames;
}

QIcon Pictures::trayIconSizes() {
    return trayPictures(QStringLiteral("horavex"));
}

QList<QIcon> Pictures::animationIcons(int list) {
    QList<QIcon> icons;
    if (list < 0 || list >= AnimationListCount)
        return icons;
    const int count = FrameCounts[static_cast<std::size_t>(list)];
    icons.reserve(count);
    for (int i = 0; i < count; ++i)
        icons.append(trayPictures(QStringLiteral("anim%1_%2").arg(list + 1).arg(i)));
    return icons;
}

QPixmap Pictures::buttonGlyph(int index) {
    switch (index) {
    case 0:
        return render(QStringLiteral("button_down.svg"));
    case 1:
        return render(QStringLiteral("button_up.svg"));
    default:
        return {};
    }
}

QIcon Pictures::buttonIcon(const QString& buttonName) {
    QString base;
    if (buttonName == QLatin1String("Bt_ClearLog"))
        base = QStringLiteral("clearlog");
    else if (buttonName == QLatin1String("Bt_Log2File"))
        base = QStringLiteral("dumplog");
    else if (buttonName == QLatin1String("OK"))
        base = QStringLiteral("ok");
    else if (buttonName == QLatin1String("Abort"))
        base = QStringLiteral("abort");
    else
        return {};
    QIcon icon;
    const QPixmap normal = render(base + QStringLiteral(".svg"));
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(normal, QIcon::Active);
    icon.addPixmap(normal, QIcon::Selected);
    icon.addPixmap(render(base + QStringLiteral("_disabled.svg")), QIcon::Disabled);
    return icon;
}

QPixmap Pictures::picture(const QString& name) {
    for (const NamedPicture& entry : NamedPictures) {
        if (name == QLatin1String(entry.name))
            return render(QString::fromLatin1(entry.file));
    }
    return {};
}

QStringList Pictures::pictureNames() {
    QStringList names;
    for (const NamedPicture& entry : NamedPictures)
        names.append(QString::fromLatin1(entry.name));
    return names;
}

} // namespace horavex::ui
