/*
 * Serves a QMenu tree over D-Bus in the com.canonical.dbusmenu form. The stream operators turn the
 * layout, item, key and event structs into their D-Bus signatures. The adaptor maps each bus
 * method onto an exporter call, and the exporter walks the live QMenu to build each answer.
 * Actions get integer ids the first time they are listed, kept in two hashes that are checked
 * against each other. Watched menus report added, removed and changed actions through the event
 * filter, which bumps the revision and queues a single LayoutUpdated. registerDBusMenuTypes must
 * run before any of these types crosses the bus, so the constructor calls it.
 */
#include "DBusMenuExporter.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QBuffer>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTimer>

QDBusArgument& operator<<(QDBusArgument& arg, const horavex::ui::DBusMenuLayout& item) {
    arg.beginStructure();
    arg << item.id << item.properties;
    // The array's element type is QDBusVariant, which gives the av part of (ia{sv}av). Each child
    // is wrapped as a variant of this same structure, so marshalling it comes back through this
    // operator, one level deeper.
    arg.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const horavex::ui::DBusMenuLayout& child : item.children)
        arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, horavex::ui::DBusMenuLayout& item) {
    // Cleared first so that decoding into a reused struct keeps no children from an earlier value.
    item.children.clear();
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        item.children.append(
            qdbus_cast<horavex::ui::DBusMenuLayout>(child.variant().value<QDBusArgument>()));
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const horavex::ui::DBusMenuItem& item) {
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, horavex::ui::DBusMenuItem& item) {
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const horavex::ui::DBusMenuItemKeys& item) {
    arg.beginStructure();
    arg << item.id << item.names;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, horavex::ui::DBusMenuItemKeys& item) {
    arg.beginStructure();
    arg >> item.id >> item.names;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const horavex::ui::DBusMenuEvent& event) {
    arg.beginStructure();
    // The field order must match (isvu), or a host's event decodes into the wrong fields.
    arg << event.id << event.eventId << event.data << event.timestamp;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, horavex::ui::DBusMenuEvent& event) {
    arg.beginStructure();
    arg >> event.id >> event.eventId >> event.data >> event.timestamp;
    arg.endStructure();
    return arg;
}

namespace horavex::ui {

void registerDBusMenuTypes() {
    // A function-local static runs the registrations once, even when several threads or exporters
    // call this.
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusMenuLayout>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<QList<DBusMenuItem>>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<QList<DBusMenuItemKeys>>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<QList<DBusMenuEvent>>();
        qDBusRegisterMetaType<QList<int>>();
        return true;
    }();
    (void)registered;
}

namespace {

// The error name sent back for an id that is not a known entry.
const QString UnknownId = QStringLiteral("com.canonical.dbusmenu.Error.UnknownId");

} // namespace

// The interface on the bus; the exporter does the work.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ Version)
    Q_PROPERTY(QString TextDirection READ TextDirection)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

public:
    // The adaptor is a child of the exporter, so it is exported when exportOn registers with
    // ExportAdaptors, and it is deleted with the exporter. Auto-relay forwards the exporter's
    // signals that share these signatures, such as LayoutUpdated, onto the bus.
    explicit DBusMenuAdaptor(DBusMenuExporter* menu) : QDBusAbstractAdaptor(menu), menu_(menu) {
        setAutoRelaySignals(true);
    }

    uint Version() const { return DBusMenuExporter::ProtocolVersion; }
    QString TextDirection() const {
        return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                     : QStringLiteral("ltr");
    }
    QString Status() const { return QStringLiteral("normal"); }
    QStringList IconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   horavex::ui::DBusMenuLayout& layout) {
        bool ok = true;
        layout = menu_->layout(parentId, recursionDepth, propertyNames, ok);
        // After refuseUnknown has sent the error, that error is the reply and the returned
        // revision is not delivered.
        if (!ok)
            unknown(parentId);
        return menu_->revision();
    }

    QList<horavex::ui::DBusMenuItem> GetGroupProperties(const QList<int>& ids,
                                                        const QStringList& propertyNames) {
        return menu_->groupProperties(ids, propertyNames);
    }

    QDBusVariant GetProperty(int id, const QString& name) {
        bool ok = true;
        const QVariant value = menu_->itemProperty(id, name, ok);
        if (!ok)
            unknown(id);
        // A property the entry lacks comes back invalid; an empty string is sent instead, because
        // a D-Bus variant cannot carry an invalid QVariant.
        return QDBusVariant(value.isValid() ? value : QVariant(QString()));
    }

    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp) {
        (void)data;
        (void)timestamp;
        if (!menu_->handleEvent(id, eventId))
            unknown(id);
    }

    QList<int> EventGroup(const QList<horavex::ui::DBusMenuEvent>& events) {
        QList<int> errors;
        for (const DBusMenuEvent& event : events) {
            if (!menu_->handleEvent(event.id, event.eventId))
                errors.append(event.id);
        }
        // The whole call is refused only when every event failed, naming the first failing id. For
        // example, events for ids 5 and 99 with 99 unknown return [99] with no error, while 98 and
        // 99 both unknown give an error for 98.
        if (!events.isEmpty() && errors.size() == events.size())
            menu_->refuseUnknown(errors.constFirst());
        return errors;
    }

    bool AboutToShow(int id) {
        bool ok = true;
        const bool update = menu_->aboutToShow(id, ok);
        if (!ok)
            unknown(id);
        return update;
    }

    // Unlike AboutToShow, unknown ids are reported only in idErrors and never turn into an error
    // reply.
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
        QList<int> updates;
        idErrors.clear();
        for (int id : ids) {
            bool ok = true;
            if (menu_->aboutToShow(id, ok))
                updates.append(id);
            if (!ok)
                idErrors.append(id);
        }
        return updates;
    }

signals:
    void LayoutUpdated(uint revision, int parent);
    void ItemsPropertiesUpdated(const QList<horavex::ui::DBusMenuItem>& updatedProps,
                                const QList<horavex::ui::DBusMenuItemKeys>& removedProps);
    void ItemActivationRequested(int id, uint timestamp);

private:
    void unknown(int id) { menu_->refuseUnknown(id); }

    DBusMenuExporter* menu_;
};

DBusMenuExporter::DBusMenuExporter(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {
    // Types are registered before the adaptor exists. The menu is watched right away so that
    // changes made before a host's first GetLayout already bump the revision.
    registerDBusMenuTypes();
    new DBusMenuAdaptor(this);
    if (menu_)
        watch(menu_);
}

DBusMenuExporter::~DBusMenuExporter() {
    // Only menus still alive remain in watched_, because each destroyed menu removes itself
    // through the connection made in watch.
    for (QMenu* menu : std::as_const(watched_))
        menu->removeEventFilter(this);
}

void DBusMenuExporter::refuseUnknown(int id) {
    // The context of the call belongs to this object, the adaptor's parent.
    if (calledFromDBus())
        sendErrorReply(UnknownId, QStringLiteral("No menu entry %1").arg(id));
}

void DBusMenuExporter::setMenu(QMenu* menu) {
    if (menu == menu_)
        return;
    menu_ = menu;
    // The new menu and its submenus are watched, and changed() bumps the revision so hosts re-read
    // the layout from the root.
    watch(menu);
    changed();
}

bool DBusMenuExporter::exportOn(QDBusConnection& connection, const QString& path) {
    // ExportAdaptors publishes only the adaptor's interface, not this object's own slots. The
    // result is false when the path is already taken on that connection.
    return connection.registerObject(path, this, QDBusConnection::ExportAdaptors);
}

// Example: "Save && &Quit\tCtrl+Q" becomes "Save & _Quit", and "a_b" becomes "a__b", so a literal
// underscore is not read as a mnemonic.
QString DBusMenuExporter::hostLabel(const QString& text) {
    QString label;
    label.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\t'))
            break; // the shortcut's text; hosts show shortcuts their own way
        if (c == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                label += QLatin1Char('&');
                ++i;
            } else {
                label += QLatin1Char('_');
            }
        } else if (c == QLatin1Char('_')) {
            label += QStringLiteral("__");
        } else {
            label += c;
        }
    }
    return label;
}

void DBusMenuExporter::watch(QMenu* menu) {
    // The contains check keeps a menu from getting the filter twice, and stops the recursion when
    // a menu is reachable by more than one path.
    if (menu == nullptr || watched_.contains(menu))
        return;
    watched_.insert(menu);
    menu->installEventFilter(this);
    // A destroyed menu changes what the host should draw, so it is dropped from watched_ and a new
    // revision is announced.
    connect(menu, &QObject::destroyed, this, [this, menu] {
        watched_.remove(menu);
        changed();
    });
    // Submenus present now are watched here; ones added later come through ActionAdded in
    // eventFilter.
    for (QAction* action : menu->actions())
        watch(action->menu());
}

bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ActionAdded:
        // action->menu() is null for plain entries, and watch ignores null.
        watch(static_cast<QActionEvent*>(event)->action()->menu());
        changed();
        break;
    case QEvent::ActionRemoved:
    case QEvent::ActionChanged:
        changed();
        break;
    default:
        break;
    }
    // The event is never consumed, so the menu still gets every event it would get without the
    // filter.
    return QObject::eventFilter(watched, event);
}

void DBusMenuExporter::changed() {
    // The revision rises on every change, even while a signal is pending, so the queued signal
    // carries the latest value. For example, three ActionAdded events in one pass take the
    // revision from 1 to 4 and send one LayoutUpdated(4, 0); parent 0 tells hosts to re-read from
    // the root.
    ++revision_;
    if (updatePending_)
        return;
    // Several changes in a row (a menu being filled) make one signal.
    updatePending_ = true;
    QTimer::singleShot(0, this, [this] {
        updatePending_ = false;
        emit LayoutUpdated(revision_, 0);
    });
}

int DBusMenuExporter::idOf(QAction* action) {
    const auto known = ids_.constFind(action);
    // The id is reused only if actions_ still maps it back to this same live action. A destroyed
    // action leaves a null QPointer, so a new action at the same address gets a fresh id. Ids are
    // never handed out twice.
    if (known != ids_.constEnd() && actions_.value(*known) == action)
        return *known;
    // New, or a new action where a destroyed one was.
    const int id = nextId_++;
    ids_.insert(action, id);
    actions_.insert(id, action);
    return id;
}

QAction* DBusMenuExporter::actionOf(int id) const {
    // Id 0 is the root, which has no action. Unknown ids and ids of destroyed actions both yield
    // null through the default-constructed or cleared QPointer.
    return id == 0 ? nullptr : actions_.value(id).data();
}

QMenu* DBusMenuExporter::submenuOf(int id) const {
    if (id == 0)
        return menu_;
    QAction* action = actionOf(id);
    return action != nullptr ? action->menu() : nullptr;
}

QByteArray DBusMenuExporter::iconData(const QIcon& icon) {
    // Pictures are cached by cacheKey, so an unchanged icon is encoded as a 16x16 PNG only once.
    const qint64 key = icon.cacheKey();
    const auto known = pngs_.constFind(key);
    if (known != pngs_.constEnd())
        return *known;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.pixmap(QSize(16, 16), 1.0).toImage().save(&buffer, "PNG");
    // The cache is dropped wholesale once it holds more than 256 entries, so it never grows past
    // 257.
    if (pngs_.size() > 256)
        pngs_.clear(); // pictures of menus long changed
    pngs_.insert(key, png);
    return png;
}

QVariantMap DBusMenuExporter::propertiesOf(QAction* action) {
    QVariantMap p;
    // A separator carries only its type and visibility; labels, toggles and icons do not apply to
    // it.
    if (action->isSeparator()) {
        p.insert(QStringLiteral("type"), QStringLiteral("separator"));
        p.insert(QStringLiteral("visible"), action->isVisible());
        return p;
    }
    p.insert(QStringLiteral("label"), hostLabel(action->text()));
    p.insert(QStringLiteral("enabled"), action->isEnabled());
    p.insert(QStringLiteral("visible"), action->isVisible());
    if (action->isCheckable()) {
        const QActionGroup* group = action->actionGroup();
        // An entry shows as a radio only when it sits in a group whose policy excludes others; a
        // checkable entry outside such a group is a checkmark. toggle-state is 1 or 0.
        const bool exclusive =
            group != nullptr && group->exclusionPolicy() != QActionGroup::ExclusionPolicy::None;
        p.insert(QStringLiteral("toggle-type"),
                 exclusive ? QStringLiteral("radio") : QStringLiteral("checkmark"));
        p.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
    }
    if (action->menu() != nullptr)
        p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    if (!action->icon().isNull() && action->isIconVisibleInMenu())
        p.insert(QStringLiteral("icon-data"), iconData(action->icon()));
    return p;
}

namespace {

QVariantMap only(const QVariantMap& all, const QStringList& names) {
    // An empty name list means every property.
    if (names.isEmpty())
        return all;
    QVariantMap some;
    for (const QString& name : names) {
        const auto it = all.constFind(name);
        if (it != all.constEnd())
            some.insert(name, *it);
    }
    return some;
}

} // namespace

void DBusMenuExporter::fill(DBusMenuLayout& node, QMenu* menu, int depth,
                            const QStringList& names) {
    // A negative depth means no limit, zero stops, and a positive depth drops by one per level.
    // For example, depth 1 from the root lists the root's entries with their properties but none
    // of their children. Each menu reached is watched, and idOf gives ids to entries as they are
    // listed.
    if (menu == nullptr || depth == 0)
        return;
    watch(menu);
    for (QAction* action : menu->actions()) {
        DBusMenuLayout child;
        child.id = idOf(action);
        child.properties = only(propertiesOf(action), names);
        fill(child, action->menu(), depth < 0 ? depth : depth - 1, names);
        node.children.append(std::move(child));
    }
}

DBusMenuLayout DBusMenuExporter::layout(int parentId, int depth, const QStringList& names,
                                        bool& ok) {
    DBusMenuLayout node;
    node.id = parentId;
    // The root has no action, so its only property is that it shows children as a submenu.
    if (parentId == 0) {
        ok = true;
        node.properties =
            only({{QStringLiteral("children-display"), QStringLiteral("submenu")}}, names);
    } else {
        QAction* action = actionOf(parentId);
        ok = action != nullptr;
        // For an unknown id, a node holding just the id is returned with ok false, and no children
        // are filled.
        if (!ok)
            return node;
        node.properties = only(propertiesOf(action), names);
    }
    fill(node, submenuOf(parentId), depth, names);
    return node;
}

QList<DBusMenuItem> DBusMenuExporter::groupProperties(const QList<int>& ids,
                                                      const QStringList& names) {
    QList<DBusMenuItem> items;
    for (int id : ids) {
        bool ok = true;
        // Depth 0 yields properties without children. Unknown ids are left out silently instead of
        // failing the call.
        DBusMenuLayout node = layout(id, 0, names, ok);
        if (ok)
            items.append({id, node.properties});
    }
    return items;
}

QVariant DBusMenuExporter::itemProperty(int id, const QString& name, bool& ok) {
    const DBusMenuLayout node = layout(id, 0, {name}, ok);
    // A property the entry lacks yields an invalid QVariant; the adaptor turns it into an empty
    // string.
    return node.properties.value(name);
}

bool DBusMenuExporter::handleEvent(int id, const QString& eventId) {
    // An event for the root is accepted and does nothing.
    if (id != 0 && actionOf(id) == nullptr)
        return false;
    if (eventId != QLatin1String("clicked") || id == 0)
        return true; // hovered, opened, closed: nothing to do
    QAction* action = actionOf(id);
    // A click on an entry that opens a submenu is also accepted without triggering anything.
    if (!action->isEnabled() || !action->isVisible() || action->menu() != nullptr)
        return true; // refused: what the host drew greyed out or hidden takes no click
    // From the event loop: the action may open a window or end the program, and the host's
    // call is answered first.
    const QPointer<QAction> target(action);
    QMetaObject::invokeMethod(
        this,
        [target] {
            // The QPointer guards against the action being deleted before the queued call runs,
            // and the enabled state is checked again at that moment.
            if (target && target->isEnabled())
                target->trigger();
        },
        Qt::QueuedConnection);
    return true;
}

bool DBusMenuExporter::aboutToShow(int id, bool& ok) {
    QMenu* menu = submenuOf(id);
    // The root is a known id even without a menu; in that case nothing is emitted and false is
    // returned.
    ok = menu != nullptr || (id == 0);
    if (menu == nullptr)
        return false;
    // The program fills or updates the menu when it is about to show, as for its own popup.
    const uint before = revision_;
    emit menu->aboutToShow();
    // Only changes made while the emit runs, by directly connected slots filling the menu, bump
    // the revision here; true then tells the host to fetch the layout again.
    return revision_ != before;
}

} // namespace horavex::ui

#include "DBusMenuExporter.moc"
