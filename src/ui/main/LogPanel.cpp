/*
 * The log panel group box owns the grid's model, delegate and view, plus a Clear button and a Dump
 * button. Mouse, key and context-menu events on the grid are routed through one event filter into
 * sorting, the details popup and tooltip changes. Sorting and clearing reorder state_.SessionLog
 * in place, look up CurrentSessionRow again, and then refill or rewrite the model, so the shared
 * log and the grid stay in the same order. The details popup is created on first use, parented to
 * the main window, and reports its closing through a callback. A single-shot timer delays closing
 * it after the main window is activated, so a press that activates the window can refill the popup
 * instead of closing it.
 */
#include "LogPanel.h"

#include "LogGridDelegate.h"
#include "LogGridModel.h"
#include "TForm_LogHint.h"
#include "TLogGrid.h"
#include "core/DumpText.h"
#include "core/LogOrder.h"
#include "core/SessionDetails.h"
#include "core/SessionRow.h"
#include "core/StatusText.h"
#include "ui/Pictures.h"
#include "ui/WindowFonts.h"
#include "ui/WindowPlacement.h"
#include "ui/widgets/TBevel.h"
#include "ui/widgets/TSpeedButton.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include <exception>
#include <utility>

namespace horavex::ui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The glyph is looked up by the button's object name; spacing is the only layout value that
// differs between the two buttons.
TSpeedButton* panelButton(QWidget* parent, const char* name, const QRect& geometry,
                          const char* text, const char* hint, int spacing) {
    auto* button = new TSpeedButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setText(QLatin1String(text));
    button->setToolTip(QLatin1String(hint));
    button->setMargin(6);
    button->setSpacing(spacing);
    button->setFont(tahoma(true));
    button->setGlyph(Pictures::buttonIcon(QLatin1String(name)), {16, 16});
    return button;
}

// Given the same geometry as its button and created before it, the bevel sits beneath the button,
// because later siblings stack on top.
TBevel* buttonBevel(QWidget* parent, const char* name, const QRect& geometry) {
    auto* bevel = new TBevel(TBevel::Shape::RaisedBox, parent);
    bevel->setObjectName(QLatin1String(name));
    bevel->setGeometry(geometry);
    return bevel;
}

} // namespace

LogPanel::LogPanel(session::SharedState& state, const core::Clock& clock,
                   const core::LocaleInfo& locale, const core::SystemServices& system,
                   ErrorReporter reportError, QWidget* parent)
    : QGroupBox(QStringLiteral(" 1 session in log "), parent), state_(state), locale_(locale),
      system_(system), reportError_(std::move(reportError)) {
    setObjectName(QStringLiteral("Panel_Logz"));
    setGeometry(3, 61, 357, 244);
    setMouseTracking(true);
    // Filtering its own events lets the panel report mouse moves over itself through the watched
    // == this branch of eventFilter.
    installEventFilter(this);

    model_ = new LogGridModel(state_, clock, locale_, this);
    delegate_ = new LogGridDelegate(this);
    grid_ = new TLogGrid(model_, this);
    grid_->setObjectName(QStringLiteral("Grid_Log"));
    grid_->setGeometry(16, 18, 325, 190);
    grid_->setFont(tahoma(false));
    grid_->horizontalHeader()->setFont(tahoma(false));
    grid_->setItemDelegate(delegate_);
    grid_->setToolTip(QStringLiteral("Right click for details ..."));
    // Only grid rows up to the log's size count as selectable, so rows past the log cannot be
    // selected.
    grid_->selectable = [this](int row) {
        return row <= static_cast<int>(state_.SessionLog.size());
    };
    // The grid itself is filtered for keys, and the two viewports for mouse presses and moves.
    // Mouse tracking on the header viewport delivers moves with no button held, so the tooltip can
    // switch to the sorting hint over the header.
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
    grid_->horizontalHeader()->viewport()->installEventFilter(this);
    grid_->horizontalHeader()->viewport()->setMouseTracking(true);
    // The row count is set before the header texts are written into grid row 0.
    model_->setGridRowCount(core::LogGridMinRowCount);
    const core::LogGridRowTexts& header = core::LogGridHeaderTexts();
    for (int col = 0; col < core::LogGridColumnCount; ++col) {
        model_->setStoredText(col, 0, header[static_cast<std::size_t>(col)]);
    }

    clearBevel_ = buttonBevel(this, "Bevel_BtClear", {71, 214, 73, 22});
    clearButton_ =
        panelButton(this, "Bt_ClearLog", {71, 214, 73, 22}, "&Clear", "Clears the log", 10);
    connect(clearButton_, &QAbstractButton::clicked, this, &LogPanel::Bt_ClearLogClick);
    dumpBevel_ = buttonBevel(this, "Bevel_BtDump", {215, 214, 73, 22});
    dumpButton_ = panelButton(this, "Bt_Log2File", {215, 214, 73, 22}, "&Dump",
                              "Writes the log to a file", 9);
    connect(dumpButton_, &QAbstractButton::clicked, this, &LogPanel::Bt_Log2FileClick);
    // TabFocus lets Tab reach the buttons while a click does not move the focus onto them.
    for (TSpeedButton* button : {clearButton_, dumpButton_}) {
        button->installEventFilter(this);
        button->setFocusPolicy(Qt::TabFocus);
    }

    // Started from windowActivated. A timeout closes the popup, and showDetails stops it when a
    // new press refills the popup within the grace time.
    pendingHintClose_ = new QTimer(this);
    pendingHintClose_->setSingleShot(true);
    pendingHintClose_->setInterval(ActivationGraceMs);
    connect(pendingHintClose_, &QTimer::timeout, this, &LogPanel::CloseLogHint);
}

LogPanel::~LogPanel() = default;

// ---- Stored texts

void LogPanel::setStoredText(int col, int row, const std::string& text) {
    model_->setStoredText(col, row, text);
}

void LogPanel::setRowTexts(int row, const core::LogGridRowTexts& texts) {
    model_->setRowTexts(row, texts);
}

const std::string& LogPanel::storedText(int col, int row) const {
    return model_->storedText(col, row);
}

// ---- The grid

void LogPanel::FillLogGrid() {
    // Builds LogGridRowCount(n) - 1 data rows. This relies on that count being at least n + 1, so
    // every log entry has a row. Entries fill the first n rows in log order, any extra rows stay
    // empty, and the entry at CurrentSessionRow is marked as the running session.
    const core::SessionLog& log = state_.SessionLog;
    std::vector<core::LogGridRowTexts> rows(
        static_cast<std::size_t>(core::LogGridRowCount(log.size()) - 1));
    for (std::size_t i = 0; i < log.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        rows[i] = core::StoredLogRowTexts(log[i], row == state_.CurrentSessionRow, locale_);
    }
    model_->setAllRows(std::move(rows));
    grid_->setColumnWidths(core::LogGridColumnWidths(log.size()));
    setTitle(qs(core::LogPanelCaption(log.size())));
    // After a refill the view returns to the top with grid row 1 selected.
    grid_->setTopRow(1);
    grid_->selectGridRow(1);
}

void LogPanel::Bt_ClearLogClick() {
    // A set clearHandler_ takes over clearing entirely and none of the steps below run.
    if (clearHandler_) {
        clearHandler_();
        return;
    }
    core::SessionLog& log = state_.SessionLog;
    core::SortSessionLog(log, core::CompareLoginNewestFirst);
    // Mode 2 is the newest-first login order that sortByHeader also records, so the next click on
    // a date header flips to oldest first.
    LogSortMode = 2;
    state_.CurrentSessionRow = core::FindCurrentSessionRow(log, state_.StartupTime);

    // Before the kept entry is written, the grid is emptied back to its minimum size.
    model_->setAllRows(std::vector<core::LogGridRowTexts>(core::LogGridMinRowCount - 1));
    if (!log.empty()) {
        // The entry kept is the running session; the newest entry only when the running
        // session is not in the log (a later login from a wrong clock must not push it out).
        const std::size_t current = state_.CurrentSessionRow - 1u;
        // CurrentSessionRow - 1 is unsigned, so a row of 0 wraps to a huge value. Any index
        // outside the log falls back to entry 0, the newest after the sort. For example, row 3
        // whose entry logged in at StartupTime keeps entry 2.
        const std::size_t keep =
            current < log.size() && log[current].Login == state_.StartupTime ? current : 0;
        core::Log kept = log[keep];
        log.assign(1, std::move(kept));
    }
    // The single kept entry is now grid row 1.
    state_.CurrentSessionRow = 1;
    setTitle(QStringLiteral(" 1 session in log "));
    if (!log.empty()) {
        setRowTexts(1, core::ClearedLogRowTexts(log.front(), locale_));
    }
    // Only the date column is resized, to its width for a one-entry log.
    grid_->setDateColumnWidth(core::LogGridColumnWidths(1)[1]);
    grid_->selectGridRow(1);
}

// Scrolls to and selects the first entry whose login matches. With no match, nothing changes.
void LogPanel::selectSession(core::TDateTime login) {
    const core::SessionLog& log = state_.SessionLog;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].Login == login) {
            const int row = static_cast<int>(i) + 1;
            grid_->setTopRow(core::JumpTopRow(row, grid_->gridRowCount()));
            grid_->selectGridRow(row);
            break;
        }
    }
}

// The wheel moves the top row, and the selection follows it to the new top row.
void LogPanel::WMMouseWheel(int delta) {
    const int top = core::WheelTopRow(delta, grid_->topRow(), grid_->gridRowCount());
    grid_->setTopRow(top);
    grid_->selectGridRow(top);
}

// Reports whether the minute step was due, even when no cell could be written. The due test is
// also told whether the duration cell is currently empty.
bool LogPanel::refreshDurationCell(std::uint64_t uptimeMs) {
    const int row = state_.CurrentSessionRow;
    if (!minuteStep_.due(uptimeMs, storedText(4, row).empty())) {
        return false;
    }
    // CurrentSessionRow can lie outside the grid's data rows, and then nothing is written.
    if (row >= 1 && row < grid_->gridRowCount()) {
        // The model's change repaints the cell.
        setStoredText(4, row, core::UptimeCellText(uptimeMs, locale_));
    }
    return true;
}

// The texts are kept for later showDetails calls. An open popup gets a new duration line only
// while it shows the running session.
void LogPanel::setStatusTexts(const std::string& lastStartup, const std::string& runningSince) {
    lastStartupText_ = lastStartup;
    runningSinceText_ = runningSince;
    if (formLogHint_ && PopupShowsCurrentSession) {
        formLogHint_->setDurationLine(qs(core::SessionDurationLine(runningSince)));
    }
}

void LogPanel::applyLookSettings() {
    const store::Settings& settings = state_.settings;
    // The delegate paints the lines inside the cells and the grid also needs the setting, so both
    // are told.
    delegate_->setLines(settings.HorLinez, settings.VertLinez);
    grid_->setLines(settings.HorLinez, settings.VertLinez);
    for (TBevel* bevel : {clearBevel_, dumpBevel_}) {
        bevel->setVisible(!settings.FlatButtonz);
    }
}

void LogPanel::resetButtonColours() {
    for (TSpeedButton* button : {clearButton_, dumpButton_}) {
        button->setFontColor(Qt::black);
    }
}

// ---- Sorting and the details popup

QPoint LogPanel::gridClientPoint(QWidget* source, QPoint pos) const {
    // Grid client coordinates start at the grid's inner corner with the header at the top. With a
    // frame of 2, a point at (0, 0) of the header viewport maps to (0, 0).
    const int frame = grid_->frameWidth();
    return source->mapTo(grid_, pos) - QPoint(frame, frame);
}

// The inverse of gridClientPoint. The frame is added back and the point is mapped into the
// viewport, where a negative y means the header. A point above the client area gives row -1, and a
// point below the last row or beside the last column gives -1 from rowAt or columnAt.
void LogPanel::gridCellAt(int x, int y, int& col, int& row) const {
    const int frame = grid_->frameWidth();
    const QPoint at = grid_->viewport()->mapFrom(grid_, QPoint(x + frame, y + frame));
    col = grid_->columnAt(at.x());
    if (at.y() < 0) {
        row = y >= 0 ? 0 : -1; // the header row
    } else {
        const int index = grid_->rowAt(at.y());
        row = index < 0 ? -1 : index + 1;
    }
}

bool LogPanel::isGridSurface(QObject* watched) const {
    return watched == grid_ || watched == grid_->viewport() ||
           watched == grid_->horizontalHeader()->viewport();
}

void LogPanel::sortByHeader(int col) {
    core::LogCompare compare = nullptr;
    // Each column has a pair of modes; a click picks the other one of its pair, or the second of
    // the pair if that column was not the last sorted. Columns 0 and 1 both sort by login, and so
    // does a col of -1. For example, mode 2 with a click on column 1 sorts oldest first and sets
    // mode 1; the next click sets mode 2 again.
    if (col < 2) {
        compare = LogSortMode == 2 ? core::CompareLoginOldestFirst : core::CompareLoginNewestFirst;
        LogSortMode = LogSortMode == 2 ? 1 : 2;
    } else if (col == 2) {
        compare = LogSortMode == 4 ? core::CompareLoginTimeEarliestFirst
                                   : core::CompareLoginTimeLatestFirst;
        LogSortMode = LogSortMode == 4 ? 3 : 4;
    } else if (col == 3) {
        compare = LogSortMode == 6 ? core::CompareLogoutTimeEarliestFirst
                                   : core::CompareLogoutTimeLatestFirst;
        LogSortMode = LogSortMode == 6 ? 5 : 6;
    } else {
        compare = LogSortMode == 8 ? core::CompareDurationShortestFirst
                                   : core::CompareDurationLongestFirst;
        LogSortMode = LogSortMode == 8 ? 7 : 8;
    }
    core::SortSessionLog(state_.SessionLog, compare);
    // Sorting moves the running session, so its row is looked up again before the refill marks it.
    state_.CurrentSessionRow = core::FindCurrentSessionRow(state_.SessionLog, state_.StartupTime);
    FillLogGrid();
}

void LogPanel::Grid_LogMouseDown(Qt::MouseButton button, int x, int y) {
    int col = -1;
    int row = -1;
    gridCellAt(x, y, col, row);
    // The header is recognised by y in client coordinates, not by row, and a left press there
    // sorts even when no column lies under it.
    if (button == Qt::LeftButton && y < TLogGrid::RowHeight) {
        sortByHeader(col);
        return;
    }
    if (button == Qt::RightButton) {
        showDetails(row, x, y);
    }
}

// The keyboard route: the selected row's date cell is scrolled into view, and its centre is used
// as if it had been right-clicked.
void LogPanel::showDetailsOfSelectedRow() {
    const int row = grid_->selectedRow();
    if (row < 1) {
        return;
    }
    const QModelIndex cell = model_->index(row - 1, 1);
    grid_->scrollTo(cell);
    const QPoint at = gridClientPoint(grid_->viewport(), grid_->visualRect(cell).center());
    showDetails(row, at.x(), at.y());
}

void LogPanel::showDetails(int row, int x, int y) {
    const core::SessionLog& log = state_.SessionLog;
    // Only rows of the log whose first stored text is not empty open the popup.
    if (row < 1 || storedText(0, row).empty() || static_cast<std::size_t>(row) > log.size()) {
        return;
    }
    pendingHintClose_->stop(); // the same popup is refilled
    CreateLogHintIfNeeded();
    const int current = state_.CurrentSessionRow;
    core::SessionDetailsInput input;
    input.row = row;
    input.currentSessionRow = current;
    input.rowDateText = storedText(1, row);
    input.currentRowDateText = storedText(1, current);
    input.lastStartupText = lastStartupText_;
    input.runningSinceText = runningSinceText_;
    const core::SessionDetailsTexts texts =
        core::SessionDetails(log[static_cast<std::size_t>(row) - 1], input, locale_);
    // Remembered so setStatusTexts knows whether to update the popup's duration line.
    PopupShowsCurrentSession = texts.showsCurrentSession;
    formLogHint_->ShowTexts(texts);
    grid_->selectGridRow(row);

    // The main window's outer corner, then the panel's and the grid's places in their parents.
    const QWidget* mainWindow = window();
    // The screen point is the main window's outer corner plus the panel's and grid's offsets plus
    // the client point. If the window has no screen, a 1024 x 768 area is assumed, and its right
    // edge lets LogHintPosition keep the popup on screen.
    const QRect frame = placement::outerRect(*mainWindow);
    const QRect screen =
        mainWindow->screen() ? mainWindow->screen()->geometry() : QRect(0, 0, 1024, 768);
    const core::PopupPosition position = core::LogHintPosition(
        frame.left() + this->x() + grid_->x(), frame.top() + this->y() + grid_->y(), x, y,
        formLogHint_->width(), screen.x() + screen.width());
    formLogHint_->ShowAtGridPoint(position);
    // Tooltips on the grid stay off until the popup's onClosed turns them back on.
    gridHintsShown_ = false;
    QToolTip::hideText();
}

void LogPanel::Grid_LogMouseMove(int x, int y) {
    emit mouseMovedOver();
    int col = -1;
    int row = -1;
    gridCellAt(x, y, col, row);
    // Row 0 is the header, which sorts on a click; every other row, including -1, gets the details
    // hint.
    grid_->setToolTip(row == 0 ? QStringLiteral("Click on a header to sort the list")
                               : QStringLiteral("Right click for details ..."));
}

// The popup is made once and reused for every refill. onClosed clears the pointer, so the next
// showDetails builds a new one.
void LogPanel::CreateLogHintIfNeeded() {
    if (formLogHint_) {
        return;
    }
    const auto pictureOf = [](const char* name) { return Pictures::picture(QLatin1String(name)); };
    formLogHint_ = new TForm_LogHint(pictureOf("Icon_Login"), pictureOf("Icon_Logout"),
                                     pictureOf("Icon_Session"), window());
    formLogHint_->onClosed = [this] {
        formLogHint_ = nullptr;
        gridHintsShown_ = true;
    };
    formLogHint_->onEscape = [this] { emit escapePressed(); };
    formLogHint_->onWheel = [this](int delta) { WMMouseWheel(delta); };
}

// The timer is stopped first so a pending timeout cannot close a popup shown later.
void LogPanel::CloseLogHint() {
    pendingHintClose_->stop();
    if (formLogHint_) {
        formLogHint_->close();
    }
}

void LogPanel::windowActivated() {
    // Only a return from the popup: the activation that comes with the very press that
    // showed it must not close it again. A window manager activates the main window on a
    // press in it before the press itself arrives: a right press on another entry that follows
    // within the grace refills the popup instead of closing it.
    if (!formLogHint_) {
        return;
    }
    // The grace timer starts only if the popup was the active window, and a right press inside the
    // grace time stops it from showDetails.
    if (formLogHint_->wasActive()) {
        pendingHintClose_->start();
    } else {
        // The activation that came with the press arrived after the popup's own: the popup
        // takes the focus back.
        formLogHint_->activateWindow();
    }
}

// ---- The dump

void LogPanel::Bt_Log2FileClick() {
    // Resets the blue hover colour, since the message box takes the mouse away from the button.
    dumpButton_->setFontColor(Qt::black);
    std::string name;
    try {
        const std::string text =
            core::DumpText(state_.SessionLog, state_.CurrentSessionRow, locale_);
        name = system_.writeDump(text);
    } catch (const std::exception& error) {
        reportError_(error.what());
        return;
    }
    QWidget* mainWindow = window();
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"),
                    QStringLiteral("\nFile \"%1\" created.").arg(QFile::decodeName(name.c_str())),
                    QMessageBox::Ok, mainWindow);
    box.setObjectName(QStringLiteral("DumpMessage"));
    // Its frame at (5, 155) from the main window's; placed again once the desktop has framed it.
    placement::placeFrame(box, [mainWindow](QSize) {
        const QRect frame = placement::outerRect(*mainWindow);
        return QPoint(frame.left() + 5, frame.top() + 155);
    });
    // The message box is modal and runs until the user closes it.
    box.exec();
}

// ---- Mouse

bool LogPanel::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        // Mouse events are taken from the viewports rather than the grid widget. The grid itself
        // is filtered only for keys.
        if (isGridSurface(watched) && watched != grid_) {
            const QPoint at =
                gridClientPoint(static_cast<QWidget*>(watched),
                                static_cast<QMouseEvent*>(event)->position().toPoint());
            Grid_LogMouseMove(at.x(), at.y());
        } else if (watched == this) {
            emit mouseMovedOver();
        } else if (auto* button = qobject_cast<TSpeedButton*>(watched)) {
            // Blue hover text on the button; resetButtonColours puts it back to black.
            button->setFontColor(QColor(0, 0, 255));
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Qt turns the second of two quick presses into a double-click: it is a press all the
        // same (two quick presses on a header sort twice).
        if (isGridSurface(watched) && watched != grid_) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at =
                gridClientPoint(static_cast<QWidget*>(watched), mouse->position().toPoint());
            Grid_LogMouseDown(mouse->button(), at.x(), at.y());
        }
        break;
    case QEvent::KeyPress:
        if (watched == grid_) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The Menu key and Shift+F10 open the details for the selected row and are consumed,
            // so the grid does not act on them.
            if (key->key() == Qt::Key_Menu ||
                (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
                showDetailsOfSelectedRow();
                return true;
            }
        }
        break;
    case QEvent::ContextMenu:
        // A keyboard-caused context menu on any grid surface takes the same route as the Menu key.
        if (isGridSurface(watched) &&
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            showDetailsOfSelectedRow();
            return true;
        }
        break;
    case QEvent::ToolTip:
        if (!gridHintsShown_ && isGridSurface(watched)) {
            return true; // no hints while the details popup is open
        }
        break;
    default:
        break;
    }
    // Mouse presses and moves handled above are passed on rather than consumed, so the grid still
    // selects and scrolls as usual.
    return QGroupBox::eventFilter(watched, event);
}

} // namespace horavex::ui
