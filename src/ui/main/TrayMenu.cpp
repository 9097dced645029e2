/*
 * Builds the tray's popup menu (show or hide, log, options, statistics, safe mode, an Alarm
 * submenu and exit), gives each entry the object name passed with it, and turns entry triggers
 * into the menu's signals. The menu only reports choices; its owner keeps it in step through the
 * setters, which change captions, check marks and visibility but emit nothing. The three alarm
 * entries share one exclusive action group, so checking one unchecks the others, and each reports
 * its rule number through alarmChosen. Icons are not set at construction: showPictures loads them,
 * picking the show or hide picture from the window's state.
 */
#include "TrayMenu.h"

#include "ui/Pictures.h"

#include <QAction>
#include <QActionGroup>

#include <utility>

namespace horavex::ui {

namespace {

QAction* separator(QMenu* menu, const char* name) {
    // addSeparator returns a QAction, so a separator can be named like any other entry.
    QAction* action = menu->addSeparator();
    action->setObjectName(QLatin1String(name));
    return action;
}

QAction* entry(QMenu* menu, const char* name, const char* caption) {
    QAction* action = menu->addAction(QLatin1String(caption));
    action->setObjectName(QLatin1String(name));
    return action;
}

QIcon pictureIcon(const char* name) {
    return QIcon(Pictures::picture(QLatin1String(name)));
}

} // namespace

TrayMenu::TrayMenu(QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("PopupMenu1"));
    showEntry_ = entry(this, "Popup_Show", "&Show");
    // The show entry is the menu's default action, which QMenu draws in bold.
    setDefaultAction(showEntry_);
    connect(showEntry_, &QAction::triggered, this, &TrayMenu::showChosen);
    logEntry_ = entry(this, "Popup_Log", "Show &Log");
    connect(logEntry_, &QAction::triggered, this, &TrayMenu::logChosen);
    separator(this, "Separator2");
    // The options dialog is not part of this build yet: its entry is shown disabled.
    optionsEntry_ = entry(this, "Popup_Options", "&Options");
    optionsEntry_->setEnabled(false);
    statisticsEntry_ = entry(this, "Popup_Statz", "S&tatistics");
    connect(statisticsEntry_, &QAction::triggered, this, &TrayMenu::statisticsChosen);
    safeModeEntry_ = entry(this, "Popup_SafeMode", "&Safe Mode");
    safeModeEntry_->setToolTip(QStringLiteral("Toggles safe mode"));
    safeModeEntry_->setCheckable(true);
    connect(safeModeEntry_, &QAction::triggered, this, &TrayMenu::safeModeChosen);
    separator(this, "Separator3");

    // The alarm entries keep their design captions until setAlarmEntries.
    auto* alarmMenu = new QMenu(QStringLiteral("&Alarm"), this);
    alarmMenu->setObjectName(QStringLiteral("Popup_AlarmzMenu"));
    // An action group is exclusive by default, so at most one alarm entry stays checked; parenting
    // it to the submenu ties its lifetime to the submenu.
    auto* alarmGroup = new QActionGroup(alarmMenu);
    alarm1Entry_ = entry(alarmMenu, "Popup_Alarm1", "&When running since 12 h 34 min");
    alarm2Entry_ = entry(alarmMenu, "Popup_Alarm2", "&At 12:34");
    noAlarmEntry_ = entry(alarmMenu, "Popup_Alarm0", "&No alarm");
    // Menu order is 1, 2, 0, while the rule numbers come from these pairs: No alarm is 0,
    // running-since is 1 and clock time is 2.
    const std::pair<QAction*, int> alarms[] = {
        {noAlarmEntry_, 0}, {alarm1Entry_, 1}, {alarm2Entry_, 2}};
    for (const auto& [item, alarm] : alarms) {
        item->setCheckable(true);
        item->setActionGroup(alarmGroup);
        connect(item, &QAction::triggered, this,
                [this, alarm = alarm] { emit alarmChosen(alarm); });
    }
    // Alarm 1 starts checked, matching the design captions above.
    alarm1Entry_->setChecked(true);
    alarmSubmenu_ = addMenu(alarmMenu);
    alarmSubmenu_->setObjectName(QStringLiteral("Popup_Alarmz"));
    separator(this, "Separator1");
    exitEntry_ = entry(this, "Popup_Quit", "&Exit");
    connect(exitEntry_, &QAction::triggered, this, &TrayMenu::exitChosen);
}

void TrayMenu::setWindowEntry(bool windowShown) {
    // Only the caption changes here; the matching show or hide picture comes with the next
    // showPictures.
    showEntry_->setText(windowShown ? QStringLiteral("&Hide") : QStringLiteral("&Show"));
}

void TrayMenu::setLogEntry(bool logShown) {
    logEntry_->setText(logShown ? QStringLiteral("Hide &Log") : QStringLiteral("Show &Log"));
}

void TrayMenu::setSafeModeChecked(bool checked) {
    safeModeEntry_->setChecked(checked);
}

void TrayMenu::setAlarmEntries(const std::string& alarm1Caption, const std::string& alarm2Caption,
                               bool alarm1Offered) {
    // Hiding alarm 1 leaves its check mark alone; setAlarmChecked sets the marks separately.
    alarm1Entry_->setVisible(alarm1Offered);
    alarm1Entry_->setText(QString::fromStdString(alarm1Caption));
    alarm2Entry_->setText(QString::fromStdString(alarm2Caption));
}

void TrayMenu::setAlarmChecked(int alarm) {
    // Each mark is set explicitly: alarm 2 checks Popup_Alarm2 and clears the other two.
    noAlarmEntry_->setChecked(alarm == 0);
    alarm1Entry_->setChecked(alarm == 1);
    alarm2Entry_->setChecked(alarm == 2);
}

void TrayMenu::showPictures(bool windowShown) {
    // Every call replaces each icon; the safe-mode entry and the alarm entries inside the submenu
    // get no picture.
    showEntry_->setIcon(pictureIcon(windowShown ? "Icon_Hide" : "Icon_Show"));
    logEntry_->setIcon(pictureIcon("Icon_ViewLog"));
    optionsEntry_->setIcon(pictureIcon("Icon_Optionz"));
    statisticsEntry_->setIcon(pictureIcon("Icon_Statz"));
    alarmSubmenu_->setIcon(pictureIcon("Icon_Alarm"));
    exitEntry_->setIcon(pictureIcon("Icon_Exit"));
}

} // namespace horavex::ui
