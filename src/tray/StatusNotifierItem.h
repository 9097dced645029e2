#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <set>

class QDBusServiceWatcher;

namespace horavex::ui {

class DBusMenuExporter;

// One picture of an icon as org.kde.StatusNotifierItem carries it, (iiay): width, height and
// the ARGB32 pixels in network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
    bool operator==(const SniPixmap& other) const = default;
};
using SniPixmapList = QList<SniPixmap>;

// The tooltip, (sa(iiay)ss): icon name, icon pixels, title and text.
struct SniToolTip {
    QString iconName;
    SniPixmapList pixmaps;
    QString title;
    QString text;
};

// Makes the types above known to Qt's D-Bus marshalling (once per process; safe to repeat).
void registerStatusNotifierTypes();

// The tray icon as our own org.kde.StatusNotifierItem on the session bus, with its menu as
// com.canonical.dbusmenu. Hosts read every property they ask for; a signal goes out only when
// its value changed (one NewIcon per picture that differs from the one shown).
//
// A still picture goes as pixels. An animation frame goes by name: its sizes are written once
// as PNG files named by a hash of their pixels into a small icon theme in the runtime folder,
// IconThemePath names the theme and IconPixmap stays empty, so a host (KDE's takes pixels
// before names) loads each frame once instead of decoding pixels for every frame. Frames go as
// pixels when the theme's folder cannot be written.
class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    static const QString ObjectPath; // "/StatusNotifierItem"
    static const QString MenuPath;   // "/MenuBar"

    // `runtimeFolder`: where the frames' theme goes, as horavex/tray-icons inside it; empty
    // for $XDG_RUNTIME_DIR (and no named frames without it).
    explicit StatusNotifierItem(const QString& runtimeFolder = QString(),
                                QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Puts the item on the session bus on a connection of its own, under a name of its own
    // (org.kde.StatusNotifierItem-PID-N), and registers it with the watcher, now and each time
    // a watcher appears. False when the bus cannot be reached.
    bool show();
    // Leaves the bus: the watcher drops the item with its name.
    void hide();
    bool isShown() const { return connection_.has_value(); }
    QString serviceName() const { return service_; }

    // A still picture (pixels).
    void setIcon(const QIcon& icon);
    // An animation frame (by name when its files can be written).
    void setFrame(const QIcon& frame);
    // Writes the frames' files ahead, so that a host finds them in the theme it loaded.
    void prepareFrames(const QList<QIcon>& frames);
    void setToolTip(const QString& text);
    void setTitle(const QString& title);
    // "Active", "Passive" or "NeedsAttention".
    void setStatus(const QString& status);
    // The menu hosts draw (not owned); none: hosts ask for ContextMenu instead.
    void setMenu(QMenu* menu);

    // The values as hosts read them.
    QString title() const { return title_; }
    QString status() const { return status_; }
    QString iconName() const { return iconName_; }
    SniPixmapList iconPixmap() const { return iconPixmap_; }
    QString iconThemePath() const { return themeReady_ ? themeRoot_ : QString(); }
    QString accessibleDescription() const { return toolTip_.isEmpty() ? title_ : toolTip_; }
    SniToolTip toolTip() const;
    QString menuPath() const;
    DBusMenuExporter* menuExporter() const { return exporter_.get(); }

    // The theme's root folder (…/horavex/tray-icons), whether or not it could be made.
    QString themeRoot() const { return themeRoot_; }

    // The pixels of each size of `icon` (its own sizes, or the usual tray sizes for one
    // drawn at any size), converted once per picture.
    SniPixmapList pixelsOf(const QIcon& icon);

signals:
    // A host's calls: a click, a middle click, the menu asked for (the host shows none itself),
    // the wheel. Positions are on the screen as the host gives them.
    void activated(int x, int y);
    void secondaryActivated(int x, int y);
    void contextMenuRequested(int x, int y);
    void scrolled(int delta, const QString& orientation);

    // What goes to the bus (relayed by the interface).
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void NewIconThemePath(const QString& path);

private:
    void registerWithWatcher();
    // The frame's name in the theme, its files written; empty when they cannot be.
    QString frameName(const QIcon& frame);
    bool prepareTheme();
    bool writeIndex();
    void showIcon(const QString& name, const SniPixmapList& pixels);

    QString themeRoot_;
    bool themeTried_ = false;
    bool themeReady_ = false;
    std::set<int> themeSizes_;

    QString service_;
    std::optional<QDBusConnection> connection_;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::unique_ptr<DBusMenuExporter> exporter_;

    QString title_;
    QString status_ = QStringLiteral("Active");
    QString toolTip_;
    QString iconName_;
    SniPixmapList iconPixmap_;

    QHash<qint64, SniPixmapList> pixels_; // by QIcon::cacheKey
    QHash<qint64, QString> frameNames_;   // by QIcon::cacheKey; empty: not writable
};

} // namespace horavex::ui

Q_DECLARE_METATYPE(horavex::ui::SniPixmap)
Q_DECLARE_METATYPE(horavex::ui::SniToolTip)

QDBusArgument& operator<<(QDBusArgument& arg, const horavex::ui::SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& arg, horavex::ui::SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& arg, const horavex::ui::SniToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& arg, horavex::ui::SniToolTip& tip);
