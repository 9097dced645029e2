#include "TTrayIcon.h"

#include <QCursor>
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
    connect(&tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { handleActivation(reason); });
    clock_.start();
}

TTrayIcon::~TTrayIcon() {
    timer_.stop();
    if (active_)
        tray_.hide();
}

bool TTrayIcon::trayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::setActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    if (active_)
        addToTray();
    else
        tray_.hide();
}

void TTrayIcon::addToTray() {
    modify(true);
    tray_.show();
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
    if (!active_)
        return;
    if (force || icon_.cacheKey() != shownIconKey_) {
        tray_.setIcon(icon_);
        shownIconKey_ = icon_.cacheKey();
    }
    if (force || toolTip_ != shownToolTip_) {
        tray_.setToolTip(toolTip_);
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
    tray_.setContextMenu(menu);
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

void TTrayIcon::handleActivation(QSystemTrayIcon::ActivationReason reason) {
    handleActivation(reason, clock_.elapsed());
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
