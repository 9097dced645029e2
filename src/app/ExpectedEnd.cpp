#include "ExpectedEnd.h"

#include <QString>

namespace horavex::app {

namespace {

QtMessageHandler passedOn = nullptr;

void dropExpectedEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text == QLatin1String(WaylandConnectionBroke)) {
        return;
    }
    passedOn(type, context, text);
}

} // namespace

QtMessageHandler DropExpectedEndMessages() {
    const QtMessageHandler previous = qInstallMessageHandler(dropExpectedEnd);
    // Installed twice: the first handler stays the one messages go on to.
    if (previous != dropExpectedEnd) {
        passedOn = previous;
    }
    return passedOn;
}

} // namespace horavex::app
