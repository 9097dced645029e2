#include "Fonts.h"
#include "HoravexApp.h"
#include "platform/InstanceLock.h"
#include "platform/SystemClock.h"
#include "platform/SystemInfo.h"
#include "ui/Pictures.h"

#include <QApplication>
#include <QMessageBox>
#include <iostream>
#include <stdexcept>

int main(int argc, char** argv) {
    using namespace horavex;
    app::StartFontConfigLoading();
    platform::PreferX11WhenAvailable();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Horavex"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ui::Pictures::programIcon());

    // One instance per store: the lock lies beside it.
    std::string storePath;
    std::unique_ptr<platform::InstanceLock> instance;
    try {
        storePath = platform::Registry::defaultPath();
        instance = std::make_unique<platform::InstanceLock>(storePath);
        if (instance->state() == platform::InstanceLock::State::Failed) {
            throw std::runtime_error(instance->error());
        }
    } catch (const std::exception& error) {
        std::cerr << "horavex: " << error.what() << '\n';
        QMessageBox::critical(nullptr, QStringLiteral("Horavex"), QString::fromUtf8(error.what()));
        return 1;
    }
    if (!instance->acquired()) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Horavex"),
                        QStringLiteral("Horavex is already running !"), QMessageBox::Ok);
        box.exec();
        return 0;
    }

    platform::SystemClock clock;
    std::unique_ptr<app::HoravexApp> program;
    try {
        program = std::make_unique<app::HoravexApp>(storePath, clock);
    } catch (const std::exception& error) {
        std::cerr << "horavex: " << error.what() << '\n';
        QMessageBox::critical(nullptr, QStringLiteral("Horavex"), QString::fromUtf8(error.what()));
        return 1;
    }
    program->start();
    const int code = QApplication::exec();
    program->finish();
    return code;
}
