#include "TTrayIcon.h"

#include "StatusNotifierItem.h"
#include "TrayHost.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QStyleHints>

namespace horavex::ui {

namespace {

// The first `count` characters of `text`, never splitting a character that needs two UTF-16
// units.
QString firstCharacters(const QString& text, int count) {
    qsizetype units = 0;
    for (int chars = 0; chars < count && units < text.size(); ++chars)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return text.left(units);
}

} // namespace

TTrayIcon::TTrayIcon(QObject* owner) : QObject(owner) {
    timer_.setInterval(animateInterval_);
    connect(&timer_, &QTimer::timeout, this, &TTrayIcon::advanceFrame);
    clock_.start();
    // Qt decides once per process, when its first tray icon is made, whether tray icons go
    // over D-Bus (StatusNotifierItem) or XEmbed: made before a StatusNotifierWatcher exists,
    // an icon never reaches the one that comes later, and on Wayland it even asks for the X11
    // tray. So on X11 and Wayland the Qt icon is made only once a host is there, and the
    // watcher's name and its host on the session bus are followed. Other platforms have no
    // host to wait for.
    if (!TrayHostMayComeLater()) {
        ensureTray();
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        hostWatcher_ = new QDBusServiceWatcher(StatusNotifierWatcher, bus,
                                               QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(hostWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &TTrayIcon::followTrayHost);
        // From any sender: hostRegistered() takes it only from the owner of the watcher's name.
        // Given the name here, Qt would follow its owner itself, and a watcher that takes the
        // name while this connects makes Qt print a warning about the owner it expected.
        bus.connect(QString(), StatusNotifierWatcherPath, StatusNotifierWatcher,
                    QStringLiteral("StatusNotifierHostRegistered"), this,
                    SLOT(hostRegistered(QDBusMessage)));
    }
}

TTrayIcon::~TTrayIcon() {
    timer_.stop();
    if (active_ && tray_)
        tray_->hide();
    item_.reset(); // leaves the bus
}

bool TTrayIcon::trayAvailable() {
    return TrayHostPresent();
}

bool TTrayIcon::ensureTray() {
    if (tray_ || item_)
        return true;
    // A panel's watcher takes our own item: Qt's sends a new picture for every frame and lacks
    // properties hosts read.
    if (StatusNotifierHostPresent()) {
        makeItem();
        return true;
    }
    if (TrayHostMayComeLater() && !trayAvailable())
        return false;
    tray_ = std::make_unique<QSystemTrayIcon>();
    // Handled from the event loop, timed when it came: a panel's click is a D-Bus call whose
    // answer waits for the handler, and the handler may show a window for the first time, which
    // can take long on a busy machine (a panel gives up after 25 s and drops the click).
    connect(tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                const qint64 at = clock_.elapsed();
                QMetaObject::invokeMethod(
                    this, [this, reason, at] { handleActivation(reason, at); },
                    Qt::QueuedConnection);
            });
    tray_->setContextMenu(popupMenu_);
    return true;
}

void TTrayIcon::makeItem() {
    item_ = std::make_unique<StatusNotifierItem>();
    // Like the Qt icon's activation: timed when it came, handled from the event loop.
    connect(item_.get(), &StatusNotifierItem::activated, this, [this] {
        const qint64 at = clock_.elapsed();
        QMetaObject::invokeMethod(
            this, [this, at] { handleActivation(QSystemTrayIcon::Trigger, at); },
            Qt::QueuedConnection);
    });
    connect(item_.get(), &StatusNotifierItem::contextMenuRequested, this, [this](int x, int y) {
        QMetaObject::invokeMethod(
            this, [this, x, y] { contextMenuAt(x, y); }, Qt::QueuedConnection);
    });
    item_->setMenu(popupMenu_);
    item_->prepareFrames(frameIcons_);
}

void TTrayIcon::contextMenuAt(int x, int y) {
    if (popupMenu_)
        popupMenu_->popup(QPoint(x, y));
    if (OnRightClick)
        OnRightClick(this, Qt::RightButton, Qt::NoModifier, x, y);
}

void TTrayIcon::hostRegistered(const QDBusMessage& signal) {
    if (NoteStatusNotifierHostRegistered(signal.service())) {
        followTrayHost();
    }
}

void TTrayIcon::followTrayHost() {
    // A watcher that comes later gets the icon now, also in place of a Qt icon in an XEmbed
    // tray (a panel with both would show it twice); our item registers again with a watcher
    // that is replaced.
    if (active_ && tray_ && StatusNotifierHostPresent()) {
        tray_->hide();
        tray_.reset();
    }
    if (active_ && !tray_ && !item_)
        addToTray();
    emit trayHostChanged();
}

void TTrayIcon::setActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    if (active_)
        addToTray();
    else if (tray_)
        tray_->hide();
    else if (item_)
        item_->hide();
}

void TTrayIcon::addToTray() {
    if (!ensureTray())
        return; // shown when a host appears
    modify(true);
    if (item_)
        item_->show();
    else
        tray_->show();
    // Set up before its tooltip (as a window does while it is being built): the tooltip and
    // picture given meanwhile go to the tray once more when the event loop runs.
    if (toolTip_.isEmpty())
        QMetaObject::invokeMethod(this, &TTrayIcon::resendToolTip, Qt::QueuedConnection);
}

void TTrayIcon::resendToolTip() {
    toolTip_ = firstCharacters(toolTip_, MaxToolTipLength);
    modify(true);
}

void TTrayIcon::modify(bool force) {
    if (!active_ || (!tray_ && !item_))
        return;
    if (force || icon_.cacheKey() != shownIconKey_) {
        sendIcon();
        shownIconKey_ = icon_.cacheKey();
    }
    if (force || toolTip_ != shownToolTip_) {
        // The item itself sends nothing for a tooltip given again.
        if (item_)
            item_->setToolTip(toolTip_);
        else
            tray_->setToolTip(toolTip_);
        shownToolTip_ = toolTip_;
    }
}

void TTrayIcon::sendIcon() {
    if (!item_)
        tray_->setIcon(icon_);
    else if (iconIsFrame_)
        item_->setFrame(icon_);
    else
        item_->setIcon(icon_);
}

void TTrayIcon::setIcon(const QIcon& icon) {
    icon_ = icon;
    iconIsFrame_ = false;
    modify(false);
}

void TTrayIcon::setToolTip(const QString& text) {
    toolTip_ = firstCharacters(text, MaxToolTipLength);
    modify(false);
}

void TTrayIcon::setAnimateInterval(int milliseconds) {
    if (milliseconds <= 0)
        return;
    animateInterval_ = milliseconds;
    timer_.setInterval(milliseconds);
}

void TTrayIcon::setAnimate(bool animate) {
    if (animate == animate_)
        return; // running again would take a frame as the picture to restore
    if (animate && (images_.isEmpty() || !active_))
        return;
    animate_ = animate;
    if (animate_) {
        restoreIcon_ = icon_;
        frame_ = 0;
        timer_.start();
    } else {
        timer_.stop();
        setIcon(restoreIcon_);
    }
}

void TTrayIcon::setImages(const QList<QPixmap>& images) {
    if (images.isEmpty()) {
        clearImages();
        return;
    }
    images_ = images;
    frameIcons_.clear();
    frameIcons_.reserve(images_.size());
    for (const QPixmap& image : images_)
        frameIcons_.append(QIcon(image));
    if (frame_ >= images_.size())
        frame_ = 0;
    if (item_)
        item_->prepareFrames(frameIcons_);
}

void TTrayIcon::setImageIcons(const QList<QIcon>& icons) {
    if (icons.isEmpty()) {
        clearImages();
        return;
    }
    images_.clear();
    images_.reserve(icons.size());
    for (const QIcon& icon : icons)
        images_.append(icon.pixmap(QSize(16, 16)));
    frameIcons_ = icons;
    if (frame_ >= images_.size())
        frame_ = 0;
    if (item_)
        item_->prepareFrames(frameIcons_);
}

void TTrayIcon::clearImages() {
    setAnimate(false);
    images_.clear();
    frameIcons_.clear();
    frame_ = 0;
}

void TTrayIcon::setPopupMenu(QMenu* menu) {
    popupMenu_ = menu;
    if (tray_)
        tray_->setContextMenu(menu);
    if (item_)
        item_->setMenu(menu);
}

void TTrayIcon::advanceFrame() {
    if (frameIcons_.isEmpty())
        return;
    // A shorter list given while running must not leave the frame number beyond its end.
    if (frame_ >= frameIcons_.size() - 1)
        frame_ = 0;
    else
        ++frame_;
    icon_ = frameIcons_.at(frame_);
    iconIsFrame_ = true;
    modify(false);
}

void TTrayIcon::handleActivation(QSystemTrayIcon::ActivationReason reason, qint64 atMs) {
    const qint64 interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const auto within = [atMs](qint64 since, qint64 limit) {
        return since >= 0 && atMs - since >= 0 && atMs - since <= limit;
    };

    switch (reason) {
    case QSystemTrayIcon::Trigger:
        if (within(pendingClickAt_, interval)) {
            // Second plain click soon after the first: some hosts report a double click so.
            pendingClickAt_ = -1;
            pairedDoubleAt_ = atMs;
            doubleClick();
        } else {
            pendingClickAt_ = atMs;
            pairedDoubleAt_ = -1;
            click();
        }
        break;
    case QSystemTrayIcon::DoubleClick:
        if (within(pairedDoubleAt_, interval)) {
            pairedDoubleAt_ = -1; // already delivered from two plain clicks
            break;
        }
        // The platform decided this is a double click; a plain click just before it is its
        // first half (allow for a host whose interval is longer than ours).
        if (!within(pendingClickAt_, 2 * interval))
            click();
        pendingClickAt_ = -1;
        pairedDoubleAt_ = -1;
        doubleClick();
        break;
    case QSystemTrayIcon::Context:
        rightClick();
        break;
    default:
        break;
    }
}

void TTrayIcon::click() {
    if (OnClick)
        OnClick(this);
}

// The second press and release of a double click: the double click, then its button-up.
void TTrayIcon::doubleClick() {
    const QPointer<TTrayIcon> self(this);
    if (OnDblClick)
        OnDblClick(this);
    if (self && OnClick) // the handler may have ended the component
        OnClick(this);
}

void TTrayIcon::rightClick() {
    // The menu itself is opened by the tray (setContextMenu), which also handles its focus.
    if (OnRightClick) {
        const QPoint at = QCursor::pos();
        OnRightClick(this, Qt::RightButton, Qt::NoModifier, at.x(), at.y());
    }
}

} // namespace horavex::ui
