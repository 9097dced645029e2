#include "TTrayIcon.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QStyleHints>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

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

const QString StatusNotifierWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

bool onPlatform(const char* name) {
    return QGuiApplication::platformName().startsWith(QLatin1String(name));
}

// Desktops with a tray host that may come later (the panel starts beside the autostart
// programs at login).
bool hostMayComeLater() {
    return onPlatform("xcb") || onPlatform("wayland");
}

// What the watcher (by its unique bus name) said about its host, and whether a fresh answer is
// on its way.
struct HostAnswer {
    QString watcher;
    bool registered = false;
    bool asking = false;
};

HostAnswer& hostAnswer() {
    static HostAnswer answer;
    return answer;
}

QDBusMessage hostQuestion() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        StatusNotifierWatcher, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << StatusNotifierWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

bool hostRegisteredIn(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

// A panel's watcher with a host that shows the items. Qt asks the same (the watcher's property
// IsStatusNotifierHostRegistered) when it makes its first tray icon: a panel owns the watcher's
// name a moment before its host registers, and an icon made in between would never show.
// A panel busy at login may take seconds to answer. The first question to a watcher decides
// where the program starts (tray or window), so it waits as long as D-Bus lets a call wait;
// later looks take the answer known and ask again in the background for the next one, so a slow
// panel neither holds up the windows nor passes for a panel gone (which would pull the main
// window out of the tray).
bool statusNotifierHostPresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return false;
    }
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(StatusNotifierWatcher);
    if (!owner.isValid() || owner.value().isEmpty()) {
        return false;
    }
    HostAnswer& known = hostAnswer();
    if (known.watcher != owner.value()) {
        known = {owner.value(), hostRegisteredIn(bus.call(hostQuestion(), QDBus::Block)), false};
        return known.registered;
    }
    if (!known.asking && qApp != nullptr) {
        known.asking = true;
        auto* call = new QDBusPendingCallWatcher(bus.asyncCall(hostQuestion()), qApp);
        QObject::connect(call, &QDBusPendingCallWatcher::finished, qApp,
                         [watcher = owner.value()](QDBusPendingCallWatcher* done) {
                             HostAnswer& answer = hostAnswer();
                             answer.asking = false;
                             if (answer.watcher == watcher && !done->isError()) {
                                 answer.registered = hostRegisteredIn(done->reply());
                             }
                             done->deleteLater();
                         });
    }
    return known.registered;
}

// An XEmbed tray owns the selection _NET_SYSTEM_TRAY_S<screen> of the X display.
bool xembedTrayPresent() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return false;
    xcb_connection_t* connection = x11->connection();
    // The screen number is the part after the dot of DISPLAY (":0.1"), 0 when none.
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        const char* colon = std::strrchr(display, ':');
        const char* dot = colon != nullptr ? std::strchr(colon, '.') : nullptr;
        if (dot != nullptr)
            screen = std::atoi(dot + 1);
    }
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()),
        nullptr);
    if (atom == nullptr)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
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
    if (!hostMayComeLater()) {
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
        bus.connect(QString(), QStringLiteral("/StatusNotifierWatcher"), StatusNotifierWatcher,
                    QStringLiteral("StatusNotifierHostRegistered"), this,
                    SLOT(hostRegistered(QDBusMessage)));
    }
}

TTrayIcon::~TTrayIcon() {
    timer_.stop();
    if (active_ && tray_)
        tray_->hide();
}

bool TTrayIcon::trayAvailable() {
    if (!hostMayComeLater())
        return QSystemTrayIcon::isSystemTrayAvailable();
    return statusNotifierHostPresent() || (onPlatform("xcb") && xembedTrayPresent());
}

bool TTrayIcon::ensureTray() {
    if (tray_)
        return true;
    if (hostMayComeLater() && !trayAvailable())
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

void TTrayIcon::hostRegistered(const QDBusMessage& signal) {
    // The watcher says so itself: no need to ask it again.
    const QDBusReply<QString> owner =
        QDBusConnection::sessionBus().interface()->serviceOwner(StatusNotifierWatcher);
    if (!owner.isValid() || owner.value() != signal.service()) {
        return;
    }
    if (owner.value() == hostAnswer().watcher) {
        hostAnswer().registered = true;
    }
    followTrayHost();
}

void TTrayIcon::followTrayHost() {
    // A watcher that comes later gets the icon now; Qt's own icon registers again with a
    // watcher that is replaced.
    if (active_ && !tray_)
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
}

void TTrayIcon::addToTray() {
    if (!ensureTray())
        return; // shown when a host appears
    modify(true);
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
    if (!active_ || !tray_)
        return;
    if (force || icon_.cacheKey() != shownIconKey_) {
        tray_->setIcon(icon_);
        shownIconKey_ = icon_.cacheKey();
    }
    if (force || toolTip_ != shownToolTip_) {
        tray_->setToolTip(toolTip_);
        shownToolTip_ = toolTip_;
    }
}

void TTrayIcon::setIcon(const QIcon& icon) {
    icon_ = icon;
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
}

void TTrayIcon::advanceFrame() {
    if (frameIcons_.isEmpty())
        return;
    // A shorter list given while running must not leave the frame number beyond its end.
    if (frame_ >= frameIcons_.size() - 1)
        frame_ = 0;
    else
        ++frame_;
    setIcon(frameIcons_.at(frame_));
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
