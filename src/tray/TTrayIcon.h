#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

class QDBusMessage;
class QDBusServiceWatcher;

namespace horavex::ui {

class StatusNotifierItem;

// One icon in the desktop's tray: its picture and tooltip, an animation that cycles through a
// list of frames, and the mouse actions on it turned into click, double-click and right-click
// events. With a StatusNotifierWatcher on the session bus it is our own StatusNotifierItem
// (frames by name, nothing sent that did not change); elsewhere (an XEmbed tray, other
// platforms) it works over QSystemTrayIcon.
//
// The properties keep their own values whether or not the icon is in the tray; the picture and
// the tooltip reach the tray whenever the icon is active.
class TTrayIcon : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE setActive)
    Q_PROPERTY(bool Animate READ Animate WRITE setAnimate)
    Q_PROPERTY(int AnimateInterval READ AnimateInterval WRITE setAnimateInterval)
    Q_PROPERTY(QIcon Icon READ Icon WRITE setIcon)
    Q_PROPERTY(QString ToolTip READ ToolTip WRITE setToolTip)

public:
    // Events. A notify event gets the sender; the right-click event also gets the button, the
    // keyboard modifiers (none) and the mouse position on the screen. Unset events are skipped.
    using NotifyEvent = std::function<void(TTrayIcon* sender)>;
    using MouseEvent = std::function<void(TTrayIcon* sender, Qt::MouseButton button,
                                          Qt::KeyboardModifiers shift, int x, int y)>;

    static constexpr int DefaultAnimateInterval = 100;
    static constexpr int MaxToolTipLength = 62;

    explicit TTrayIcon(QObject* owner = nullptr);
    ~TTrayIcon() override;

    // Whether a tray host exists at all: a StatusNotifierWatcher with a registered host on the
    // session bus, or on X11 an XEmbed tray. Without one the icon cannot be seen and the caller
    // must keep its window reachable some other way.
    static bool trayAvailable();

    // The icon is in the tray.
    bool Active() const { return active_; }
    void setActive(bool active);

    // The icon cycles through Images(). Switching on is refused (nothing changes) unless there
    // are images and the icon is active; it keeps the current picture, which returns when the
    // animation is switched off.
    bool Animate() const { return animate_; }
    void setAnimate(bool animate);

    // Milliseconds between two animation frames; values of 0 or below are ignored.
    int AnimateInterval() const { return animateInterval_; }
    void setAnimateInterval(int milliseconds);

    // The picture shown in the tray (a copy is kept).
    QIcon Icon() const { return icon_; }
    void setIcon(const QIcon& icon);

    // The animation frames. Setting an empty list while animating acts like clearImages().
    const QList<QPixmap>& Images() const { return images_; }
    void setImages(const QList<QPixmap>& images);
    // The frames as icons in several sizes: the tray gets the whole icon (its host picks the
    // size it draws), Images() the 16 x 16 picture of each.
    void setImageIcons(const QList<QIcon>& icons);
    // The frame list goes away: the animation stops, the kept picture returns, Images() empties.
    void clearImages();

    // Tooltip, cut to its first 62 characters.
    QString ToolTip() const { return toolTip_; }
    void setToolTip(const QString& text);

    // Menu opened by a right click on the icon; not owned. Cleared when the menu is destroyed.
    QMenu* PopupMenu() const { return popupMenu_; }
    void setPopupMenu(QMenu* menu);

    NotifyEvent OnClick;     // left button clicked on the icon
    NotifyEvent OnDblClick;  // left button double-clicked; OnClick comes before and after it
    MouseEvent OnRightClick; // right button, after the popup menu

    // The animation's frame step: the next image of Images() (after the last, the first)
    // becomes Icon(). Run by the animation timer; callable directly.
    void advanceFrame();
    // Index in Images() of the frame shown last (0 right after the animation starts).
    int currentFrame() const { return frame_; }
    // The animation timer as it runs: its period and whether it is running.
    int timerInterval() const { return timer_.interval(); }
    bool timerActive() const { return timer_.isActive(); }

    // Turns Qt's activation reasons into OnClick, OnDblClick and OnRightClick. A double click
    // always yields OnClick, OnDblClick, OnClick, whether Qt reports it as Trigger then
    // DoubleClick, as DoubleClick alone, or as two Triggers within the double-click interval.
    // `atMs`: the moment of the activation in milliseconds of a monotonic clock.
    void handleActivation(QSystemTrayIcon::ActivationReason reason, qint64 atMs);

    // The Qt tray icon underneath (for its geometry, messages and tests); none on X11 and
    // Wayland until a tray host has been seen while the icon was active, and none while the
    // icon is our own StatusNotifierItem.
    QSystemTrayIcon* systemTrayIcon() { return tray_.get(); }
    // Our own item, made instead of the Qt icon when a StatusNotifierWatcher with its host is
    // there as the icon goes into the tray; none otherwise.
    StatusNotifierItem* statusNotifierItem() { return item_.get(); }

signals:
    // A StatusNotifierWatcher or its host came or went on the session bus (a panel started or
    // ended).
    void trayHostChanged();

private slots:
    void followTrayHost();
    void hostRegistered(const QDBusMessage& signal);

private:
    // Makes our item (a StatusNotifierWatcher is there) or the Qt tray icon once a host exists
    // (see the constructor).
    bool ensureTray();
    void makeItem();
    // A host's ContextMenu call: the popup menu at that place, then OnRightClick.
    void contextMenuAt(int x, int y);
    void sendIcon();
    void addToTray();
    void modify(bool force);
    void click();
    void doubleClick();
    void rightClick();
    void resendToolTip();

    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<StatusNotifierItem> item_;
    QDBusServiceWatcher* hostWatcher_ = nullptr;
    QTimer timer_;
    QElapsedTimer clock_;

    bool active_ = false;
    bool animate_ = false;
    int animateInterval_ = DefaultAnimateInterval;
    QIcon icon_;
    bool iconIsFrame_ = false; // icon_ is an animation frame (sent by name)
    QIcon restoreIcon_;
    QList<QPixmap> images_;
    QList<QIcon> frameIcons_;
    QString toolTip_;
    QPointer<QMenu> popupMenu_;
    int frame_ = 0;

    // What the tray shows, so unchanged values are not sent again every second.
    qint64 shownIconKey_ = 0;
    QString shownToolTip_;

    // Click pairing: the moment of a plain click that may open a double click, and of a double
    // click made of two plain clicks (whose own DoubleClick report must not count again).
    qint64 pendingClickAt_ = -1;
    qint64 pairedDoubleAt_ = -1;
};

} // namespace horavex::ui
