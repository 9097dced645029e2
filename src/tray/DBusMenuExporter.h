#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusVariant>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QAction;
class QDBusConnection;

namespace horavex::ui {

// One entry of the menu as com.canonical.dbusmenu carries it, (ia{sv}av): its id, its properties
// and, as variants, its children in the same form.
struct DBusMenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};

// An entry's properties alone, (ia{sv}).
struct DBusMenuItem {
    int id = 0;
    QVariantMap properties;
};

// Properties an entry lost, (ias).
struct DBusMenuItemKeys {
    int id = 0;
    QStringList names;
};

// One event of EventGroup, (isvu).
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

// Makes the types above known to Qt's D-Bus marshalling (once per process; safe to repeat).
void registerDBusMenuTypes();

// A QMenu offered to a tray host as com.canonical.dbusmenu, so that the host draws the menu
// itself. Entry ids are stable for the life of an action; the menu's root is id 0. Any change
// of the menu or its submenus (entries added, removed or changed) bumps the layout revision and
// sends one LayoutUpdated from the event loop. A host's click triggers the action from the
// event loop, never while the host's call is being answered; a disabled or hidden entry takes
// no click.
class DBusMenuExporter : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    static constexpr uint ProtocolVersion = 3;

    // `menu` is not owned; without one (or once it is destroyed) the menu is empty.
    explicit DBusMenuExporter(QMenu* menu, QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    // Offers the menu at `path` on `connection` (usually "/MenuBar").
    bool exportOn(QDBusConnection& connection, const QString& path);

    QMenu* menu() const { return menu_; }
    // Another menu (or none): hosts are told the layout changed.
    void setMenu(QMenu* menu);
    uint revision() const { return revision_; }

    // The calls of the interface, as the bus adaptor answers them. `ok` tells an unknown id.
    DBusMenuLayout layout(int parentId, int depth, const QStringList& names, bool& ok);
    QList<DBusMenuItem> groupProperties(const QList<int>& ids, const QStringList& names);
    QVariant itemProperty(int id, const QString& name, bool& ok);
    // false for an unknown id.
    bool handleEvent(int id, const QString& eventId);
    bool aboutToShow(int id, bool& ok);

    // Answers the call being handled with an error for an unknown entry.
    void refuseUnknown(int id);

    // The label hosts show: '&' mnemonics as '_', "&&" as '&', '_' doubled, no shortcut text.
    static QString hostLabel(const QString& text);

signals:
    void LayoutUpdated(uint revision, int parent);
    void ItemsPropertiesUpdated(const QList<horavex::ui::DBusMenuItem>& updated,
                                const QList<horavex::ui::DBusMenuItemKeys>& removed);
    void ItemActivationRequested(int id, uint timestamp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int idOf(QAction* action);
    // The action of an id; nullptr for the root and for ids unknown or gone.
    QAction* actionOf(int id) const;
    // The menu whose entries are the children of `id` (the root menu for 0).
    QMenu* submenuOf(int id) const;
    QVariantMap propertiesOf(QAction* action);
    QByteArray iconData(const QIcon& icon);
    void fill(DBusMenuLayout& node, QMenu* menu, int depth, const QStringList& names);
    void watch(QMenu* menu);
    void changed();

    QPointer<QMenu> menu_;
    QHash<QAction*, int> ids_;
    QHash<int, QPointer<QAction>> actions_;
    QSet<QMenu*> watched_;
    QHash<qint64, QByteArray> pngs_; // by QIcon::cacheKey
    int nextId_ = 1;
    uint revision_ = 1;
    bool updatePending_ = false;
};

} // namespace horavex::ui

Q_DECLARE_METATYPE(horavex::ui::DBusMenuLayout)
Q_DECLARE_METATYPE(horavex::ui::DBusMenuItem)
Q_DECLARE_METATYPE(horavex::ui::DBusMenuItemKeys)
Q_DECLARE_METATYPE(horavex::ui::DBusMenuEvent)

QDBusArgument& operator<<(QDBusArgument& arg, const horavex::ui::DBusMenuLayout& item);
const QDBusArgument& operator>>(const QDBusArgument& arg, horavex::ui::DBusMenuLayout& item);
QDBusArgument& operator<<(QDBusArgument& arg, const horavex::ui::DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& arg, horavex::ui::DBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& arg, const horavex::ui::DBusMenuItemKeys& item);
const QDBusArgument& operator>>(const QDBusArgument& arg, horavex::ui::DBusMenuItemKeys& item);
QDBusArgument& operator<<(QDBusArgument& arg, const horavex::ui::DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& arg, horavex::ui::DBusMenuEvent& event);
