#include "Pictures.h"

#include "PictureFiles.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QResource>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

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

// An icon made of renderings at fixed square sizes, each one read from the resources only when
// it is first asked for: the tray host draws one size, and a program in the tray needs no
// other. Otherwise it answers as an icon holding all of them does (QIcon's pixmap engine): the
// smallest rendering at least as large as asked, scaled down to the size asked when larger,
// or the largest rendering when none is that large.
class RenderingsEngine final : public QIconEngine {
public:
    using FileOfSize = QString (*)(const QString& base, int size);

    RenderingsEngine(QString base, QList<int> sizes, FileOfSize file)
        : base_(std::move(base)), sizes_(std::move(sizes)), file_(file) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = renderingFor(size);
        if (side == 0)
            return {};
        QPixmap& rendering = decoded_[side];
        if (rendering.isNull())
            rendering = QPixmap::fromImage(loadImage(file_(base_, side)));
        const QSize fitted = fittedSize(side, size);
        if (rendering.isNull() || fitted == rendering.size())
            return rendering;
        QPixmap& scaled = decoded_[-(fitted.width() * 10000 + fitted.height())];
        if (scaled.isNull())
            scaled = rendering.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return scaled;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = renderingFor(size);
        return side == 0 ? QSize() : fittedSize(side, size);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio =
            painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : sizes_)
            sizes.append(QSize(side, side));
        return sizes;
    }

    bool isNull() override { return sizes_.isEmpty(); }
    QString key() const override { return QStringLiteral("horavex-renderings"); }
    QIconEngine* clone() const override { return new RenderingsEngine(*this); }

private:
    // The rendering that serves `size`; 0 for none.
    int renderingFor(const QSize& size) const {
        if (size.isEmpty() || sizes_.isEmpty())
            return 0;
        // By area, as QIcon's own engine chooses.
        const int wanted = size.width() * size.height();
        for (int rendered : sizes_) {
            if (rendered * rendered >= wanted)
                return rendered;
        }
        return sizes_.constLast();
    }

    // A rendering `side` pixels square as drawn into `size`: never larger than its own size.
    static QSize fittedSize(int side, const QSize& size) {
        const QSize own(side, side);
        return own.boundedTo(size) == own ? own : own.scaled(size, Qt::KeepAspectRatio);
    }

    QString base_;
    QList<int> sizes_; // ascending
    FileOfSize file_;
    // Renderings by size, and scaled ones by a negative key of their width and height.
    std::map<int, QPixmap> decoded_;
};

QString trayFile(const QString& base, int size) {
    return PictureFiles::trayPicture(base, size);
}

QString programIconFile(const QString&, int size) {
    return PictureFiles::programIcon(size);
}

template <std::size_t N> QList<int> sizeList(const std::array<int, N>& sizes) {
    return QList<int>(sizes.begin(), sizes.end());
}

// A tray drawing ("anim1_0") at every tray size, each rendered for its size.
QIcon trayPictures(const QString& base) {
    return QIcon(new RenderingsEngine(base, sizeList(PictureFiles::TraySizes), &trayFile));
}

} // namespace

QIcon Pictures::programIcon() {
    // The clock at the sizes a window icon is built from, each one drawn for its size; the
    // 16 px one is the tray's picture.
    return QIcon(new RenderingsEngine(QString(), sizeList(PictureFiles::ProgramIconSizes),
                                      &programIconFile));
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
