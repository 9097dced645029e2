#include "Pictures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <array>

// The pictures live in this static library; the resource initialiser has to be referenced
// explicitly or the linker drops it.
static void initPictureResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(horavex);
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

constexpr std::array<NamedPicture, 10> NamedPictures{{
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
}};

constexpr std::array<int, Pictures::AnimationListCount> FrameCounts{8, 8, 5};

QString resourcePath(const QString& file) {
    return QStringLiteral(":/pictures/") + file;
}

// Renders one SVG at its own size (its width and height attributes), scaled by the device
// pixel ratio so it stays sharp on high-density screens.
QPixmap render(const QString& file, qreal ratio) {
    const QString key = QStringLiteral("horavex-picture:%1@%2").arg(file).arg(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    initPictureResources();
    QSvgRenderer renderer(resourcePath(file));
    if (!renderer.isValid())
        return {};
    const QSize logical = renderer.defaultSize();
    QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter);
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

} // namespace

QIcon Pictures::programIcon() {
    // The SVG icon engine scales it to any size the desktop asks for; the 16 px rendering is
    // added explicitly so small sizes use the pixel-aligned drawing as is.
    initPictureResources();
    QIcon icon(resourcePath(QStringLiteral("horavex.svg")));
    icon.addPixmap(render(QStringLiteral("horavex.svg"), 1.0));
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
