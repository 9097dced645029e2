/*
 * Publishes a tray icon as org.kde.StatusNotifierItem on a private session-bus connection, with
 * its menu served at MenuPath by a DBusMenuExporter. show() connects under a unique service name,
 * registers the item and menu objects, claims the name, and then announces itself to the
 * StatusNotifierWatcher, again whenever a watcher appears; hide() undoes these steps in reverse.
 * Icons reach hosts either as ARGB pixel lists or, for animation frames, as names of PNG files
 * written into a small icon theme under the runtime folder. Setters emit their New* signal only
 * when a value actually changes, and caches keyed by QIcon::cacheKey keep pixels and frame names
 * from being rebuilt.
 */
#include "StatusNotifierItem.h"

#include "DBusMenuExporter.h"
#include "TrayHost.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>

QDBusArgument& operator<<(QDBusArgument& arg, const horavex::ui::SniPixmap& pixmap) {
    arg.beginStructure();
    // Field order matches (iiay): width, height, then the pixel bytes.
    arg << pixmap.width << pixmap.height << pixmap.bytes;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, horavex::ui::SniPixmap& pixmap) {
    arg.beginStructure();
    arg >> pixmap.width >> pixmap.height >> pixmap.bytes;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const horavex::ui::SniToolTip& tip) {
    arg.beginStructure();
    // Field order matches (sa(iiay)ss): icon name, pixmaps, title, text.
    arg << tip.iconName << tip.pixmaps << tip.title << tip.text;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, horavex::ui::SniToolTip& tip) {
    arg.beginStructure();
    arg >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    arg.endStructure();
    return arg;
}

namespace horavex::ui {

const QString StatusNotifierItem::ObjectPath = QStringLiteral("/StatusNotifierItem");
const QString StatusNotifierItem::MenuPath = QStringLiteral("/MenuBar");

void registerStatusNotifierTypes() {
    // Runs once per process, as the menu types do.
    static const bool registered = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmapList>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    (void)registered;
}

namespace {

// Sizes asked of a picture drawn at any size (an SVG or a theme's icon), as trays draw them.
const QList<int> TraySizes{16, 22, 24, 32, 48, 64};
const QString FramePrefix = QStringLiteral("horavex-tray-");

QList<QImage> imagesOf(const QIcon& icon) {
    // An icon with fixed sizes is rendered at those sizes. One that lists none, such as an SVG, is
    // rendered at each tray size, giving up to six images from 16 to 64.
    QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty()) {
        for (int size : TraySizes)
            sizes.append(QSize(size, size));
    }
    QList<QImage> images;
    for (const QSize& size : sizes) {
        const QImage image = icon.pixmap(size, 1.0).toImage();
        if (image.isNull())
            continue;
        // Two requested sizes can give images of the same size; only the first is kept, so hosts
        // get one picture per size.
        const bool twice = std::any_of(images.cbegin(), images.cend(), [&](const QImage& seen) {
            return seen.size() == image.size();
        });
        if (!twice)
            images.append(image);
    }
    return images;
}

SniPixmap pixelsOfImage(const QImage& image) {
    // Format_ARGB32 holds one native quint32 per pixel in non-premultiplied ARGB. Each pixel is
    // written big-endian, so opaque red, 0xFFFF0000, becomes the bytes FF FF 00 00.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniPixmap pixmap;
    pixmap.width = argb.width();
    pixmap.height = argb.height();
    // The product is taken in qsizetype, so width times height times 4 is computed in the wider
    // type.
    pixmap.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<uchar*>(pixmap.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, out += 4)
            qToBigEndian<quint32>(line[x], out);
    }
    return pixmap;
}

// A folder of ours: made readable by its owner alone, also when it was there already.
bool ownFolder(const QString& path) {
    // Owner and user bits together give mode 0700.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    const QFileInfo info(path);
    if (info.isDir())
        return QFile::setPermissions(path, ownerOnly);
    // mkdir makes no parent folders, so callers create each level from the top down. A folder
    // already present gets its permissions reset instead.
    return QDir().mkdir(path, ownerOnly);
}

bool writeWhole(const QString& path, const QByteArray& contents) {
    // QSaveFile writes to a temporary file and renames it on commit, so a reader sees either the
    // old file or the whole new one. commit returns false if any write failed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(contents);
    return file.commit();
}

} // namespace

// The interface on the bus; the item holds the values.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    Q_PROPERTY(QString IconName READ IconName)
    Q_PROPERTY(QList<horavex::ui::SniPixmap> IconPixmap READ IconPixmap)
    Q_PROPERTY(QString IconThemePath READ IconThemePath)
    Q_PROPERTY(QString OverlayIconName READ Empty)
    Q_PROPERTY(QList<horavex::ui::SniPixmap> OverlayIconPixmap READ NoPixmap)
    Q_PROPERTY(QString AttentionIconName READ Empty)
    Q_PROPERTY(QList<horavex::ui::SniPixmap> AttentionIconPixmap READ NoPixmap)
    Q_PROPERTY(QString AttentionMovieName READ Empty)
    Q_PROPERTY(horavex::ui::SniToolTip ToolTip READ ToolTip)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ Menu)
    Q_PROPERTY(QString IconAccessibleDesc READ AccessibleDesc)
    Q_PROPERTY(QString AttentionAccessibleDesc READ AccessibleDesc)

public:
    // Like the menu adaptor, it is the item's child, exported with ExportAdaptors and relaying the
    // item's New* signals.
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item)
        : QDBusAbstractAdaptor(item), item_(item) {
        setAutoRelaySignals(true);
    }

    QString Category() const { return QStringLiteral("ApplicationStatus"); }
    // The Id is the application name.
    QString Id() const { return QCoreApplication::applicationName(); }
    QString Title() const { return item_->title(); }
    QString Status() const { return item_->status(); }
    // No window is tied to the item.
    int WindowId() const { return 0; }
    QString IconName() const { return item_->iconName(); }
    QList<SniPixmap> IconPixmap() const { return item_->iconPixmap(); }
    QString IconThemePath() const { return item_->iconThemePath(); }
    QString Empty() const { return {}; }
    QList<SniPixmap> NoPixmap() const { return {}; }
    SniToolTip ToolTip() const { return item_->toolTip(); }
    // Not a menu only: a left click is Activate, the menu comes with the right button.
    bool ItemIsMenu() const { return false; }
    QDBusObjectPath Menu() const { return QDBusObjectPath(item_->menuPath()); }
    QString AccessibleDesc() const { return item_->accessibleDescription(); }

public slots:
    // Answered at once; the item's users act from the event loop.
    void Activate(int x, int y) { emit item_->activated(x, y); }
    void SecondaryActivate(int x, int y) { emit item_->secondaryActivated(x, y); }
    void ContextMenu(int x, int y) { emit item_->contextMenuRequested(x, y); }
    void Scroll(int delta, const QString& orientation) { emit item_->scrolled(delta, orientation); }
    // A token to raise a window on Wayland; the windows are raised their own way.
    void ProvideXdgActivationToken(const QString& token) { (void)token; }

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void NewIconThemePath(const QString& path);

private:
    StatusNotifierItem* item_;
};

StatusNotifierItem::StatusNotifierItem(const QString& runtimeFolder, QObject* parent)
    : QObject(parent), exporter_(std::make_unique<DBusMenuExporter>(nullptr)),
      title_(QGuiApplication::applicationDisplayName()) {
    registerStatusNotifierTypes();
    const QString base =
        runtimeFolder.isEmpty() ? qEnvironmentVariable("XDG_RUNTIME_DIR") : runtimeFolder;
    // With neither a runtime folder nor XDG_RUNTIME_DIR, themeRoot_ stays empty, no theme is made,
    // and frames go as pixels.
    if (!base.isEmpty())
        themeRoot_ = base + QStringLiteral("/horavex/tray-icons");
    // Seeded with every tray size, so the first index already lists their folders before any frame
    // is written.
    for (int size : TraySizes)
        themeSizes_.insert(size);
    new StatusNotifierItemAdaptor(this);
}

StatusNotifierItem::~StatusNotifierItem() {
    hide();
}

bool StatusNotifierItem::show() {
    if (connection_)
        return true;
    // The theme first: IconThemePath holds from the host's first look.
    prepareTheme();
    // The pid keeps names apart across processes, and the counter keeps them apart for several
    // items or for one shown again after hide. The name also serves as the connection's name, so
    // the item gets its own bus connection.
    static int serial = 0;
    service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(++serial);
    QDBusConnection connection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, service_);
    if (!connection.isConnected()) {
        // A named connection stays registered even when it failed, so it is dropped on each
        // failure path.
        QDBusConnection::disconnectFromBus(service_);
        return false;
    }
    // The objects before the name: a host that sees the name finds them.
    if (!connection.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors) ||
        !exporter_->exportOn(connection, MenuPath) || !connection.registerService(service_)) {
        QDBusConnection::disconnectFromBus(service_);
        return false;
    }
    connection_ = connection;
    // Each time a watcher appears on the bus, the item registers with it again.
    watcher_ = new QDBusServiceWatcher(StatusNotifierWatcher, connection,
                                       QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this,
            &StatusNotifierItem::registerWithWatcher);
    // This covers a watcher that is already running when show is called.
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::hide() {
    if (!connection_)
        return;
    // The watcher goes first so that a watcher appearing during teardown sends no new
    // registration.
    delete watcher_;
    watcher_ = nullptr;
    connection_->unregisterObject(MenuPath);
    connection_->unregisterObject(ObjectPath);
    connection_->unregisterService(service_);
    connection_.reset();
    QDBusConnection::disconnectFromBus(service_);
}

void StatusNotifierItem::registerWithWatcher() {
    if (!connection_)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        StatusNotifierWatcher, StatusNotifierWatcherPath, StatusNotifierWatcher,
        QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    // The bus must not start a watcher just for this call.
    call.setAutoStartService(false);
    // Not waited for: a watcher busy at login must not hold up the program, and one that
    // comes later is answered by its own appearance.
    connection_->send(call);
}

SniToolTip StatusNotifierItem::toolTip() const {
    // Only the title field is filled, taken from toolTip_; the icon, pixmaps and body stay empty.
    return {QString(), {}, toolTip_, QString()};
}

QString StatusNotifierItem::menuPath() const {
    // While the exporter has no menu, the Menu property names "/NO_DBUSMENU" instead of MenuPath.
    return exporter_->menu() != nullptr ? MenuPath : QStringLiteral("/NO_DBUSMENU");
}

void StatusNotifierItem::setMenu(QMenu* menu) {
    exporter_->setMenu(menu);
}

void StatusNotifierItem::setToolTip(const QString& text) {
    // Unchanged text sends no signal, so hosts do not reload for nothing; setTitle and setStatus
    // do the same.
    if (text == toolTip_)
        return;
    toolTip_ = text;
    emit NewToolTip();
}

void StatusNotifierItem::setTitle(const QString& title) {
    if (title == title_)
        return;
    title_ = title;
    emit NewTitle();
}

void StatusNotifierItem::setStatus(const QString& status) {
    if (status == status_)
        return;
    status_ = status;
    emit NewStatus(status_);
}

SniPixmapList StatusNotifierItem::pixelsOf(const QIcon& icon) {
    const qint64 key = icon.cacheKey();
    const auto known = pixels_.constFind(key);
    if (known != pixels_.constEnd())
        return *known;
    SniPixmapList list;
    for (const QImage& image : imagesOf(icon))
        list.append(pixelsOfImage(image));
    // The cache is emptied when it reaches 256 entries, so it never holds more than 256.
    if (pixels_.size() >= 256)
        pixels_.clear(); // pictures shown long ago; the frames come back at once
    pixels_.insert(key, list);
    return list;
}

void StatusNotifierItem::showIcon(const QString& name, const SniPixmapList& pixels) {
    // NewIcon goes out only if the name or the pixels differ, so replaying the current frame costs
    // hosts nothing.
    if (name == iconName_ && pixels == iconPixmap_)
        return;
    iconName_ = name;
    iconPixmap_ = pixels;
    emit NewIcon();
}

void StatusNotifierItem::setIcon(const QIcon& icon) {
    showIcon(QString(), pixelsOf(icon));
}

void StatusNotifierItem::setFrame(const QIcon& frame) {
    const QString name = frameName(frame);
    // An empty name means no theme or a failed write; the frame then goes as pixels.
    if (name.isEmpty())
        showIcon(QString(), pixelsOf(frame));
    else
        showIcon(name, {}); // pixels along would be decoded first, for every frame
}

void StatusNotifierItem::prepareFrames(const QList<QIcon>& frames) {
    // Writes each frame's files and caches its name ahead of time, so playing the animation does
    // no file work.
    for (const QIcon& frame : frames)
        frameName(frame);
}

bool StatusNotifierItem::prepareTheme() {
    // The theme is tried once; later calls return the first result, failure included.
    if (themeTried_)
        return themeReady_;
    themeTried_ = true;
    if (themeRoot_.isEmpty())
        return false;
    // The folder above themeRoot_ comes first, because ownFolder makes only one level. With a
    // runtime folder R, this creates R/horavex, then R/horavex/tray-icons, then its hicolor
    // folder.
    const QString program = QFileInfo(themeRoot_).path();
    themeReady_ = ownFolder(program) && ownFolder(themeRoot_) &&
                  ownFolder(themeRoot_ + QStringLiteral("/hicolor")) && writeIndex();
    return themeReady_;
}

bool StatusNotifierItem::writeIndex() {
    QByteArray index = "[Icon Theme]\nName=Horavex tray\nComment=The tray icon's animation\n";
    QByteArray folders;
    QByteArray sections;
    // The set is iterated in ascending order. For sizes {16, 22}, the index reads
    // "Directories=16x16/apps,22x22/apps", followed by one Fixed section per folder.
    for (int size : themeSizes_) {
        const QByteArray folder =
            QByteArray::number(size) + 'x' + QByteArray::number(size) + QByteArrayLiteral("/apps");
        folders += (folders.isEmpty() ? "" : ",") + folder;
        sections += "\n[" + folder + "]\nSize=" + QByteArray::number(size) +
                    "\nContext=Applications\nType=Fixed\n";
    }
    index += "Directories=" + folders + "\n" + sections;
    const QString path = themeRoot_ + QStringLiteral("/hicolor/index.theme");
    QFile existing(path);
    // An index whose contents already match is left untouched.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == index)
        return true;
    return writeWhole(path, index);
}

QString StatusNotifierItem::frameName(const QIcon& frame) {
    const qint64 key = frame.cacheKey();
    const auto known = frameNames_.constFind(key);
    if (known != frameNames_.constEnd())
        return *known;
    QString name;
    const QList<QImage> images = imagesOf(frame);
    // Theme folders are NxN, so a frame with any non-square image is sent as pixels instead.
    const bool square = std::all_of(images.cbegin(), images.cend(), [](const QImage& image) {
        return image.width() == image.height();
    });
    if (prepareTheme() && !images.isEmpty() && square) {
        // Named by the pixels: the same frame has the same name in every run, and a file
        // already there is the frame itself.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const SniPixmap& pixmap : pixelsOf(frame)) {
            hash.addData(QByteArray::number(pixmap.width) + 'x' +
                         QByteArray::number(pixmap.height));
            hash.addData(pixmap.bytes);
        }
        // The first 20 hex digits of the SHA-256 over every image's size and bytes, after the
        // prefix.
        name = FramePrefix + QString::fromLatin1(hash.result().toHex().left(20));
        bool written = true;
        bool newSize = false;
        for (const QImage& image : images) {
            const int size = image.width();
            const QString sizeFolder = themeRoot_ + QStringLiteral("/hicolor/%1x%1").arg(size);
            const QString appsFolder = sizeFolder + QStringLiteral("/apps");
            const QString file = appsFolder + QLatin1Char('/') + name + QStringLiteral(".png");
            // A file with this name already holds these very pixels, so it is not written again.
            if (QFileInfo::exists(file))
                continue;
            QByteArray png;
            {
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
            }
            // The size folder is made before its apps folder, since ownFolder makes only one
            // level.
            if (!ownFolder(sizeFolder) || !ownFolder(appsFolder) || !writeWhole(file, png)) {
                written = false;
                break;
            }
            // insert runs before the ||, so every new size is recorded even once newSize is
            // already true.
            newSize = themeSizes_.insert(size).second || newSize;
        }
        // A new size folder is invisible to theme lookup until the index lists it.
        if (written && newSize)
            written = writeIndex();
        if (!written)
            name.clear();
    }
    if (frameNames_.size() >= 256)
        frameNames_.clear(); // frames of animations long replaced
    // An empty name is cached as well, so a frame that failed once is always sent as pixels
    // afterwards.
    frameNames_.insert(key, name);
    return name;
}

} // namespace horavex::ui

#include "StatusNotifierItem.moc"
