/*
 * Collects test-class factories in one process-wide list and runs them from a single `main` that
 * owns the only QApplication. Each `HORAVEX_UI_TEST` expansion calls `registerTest` while static
 * objects are being initialised, before `main` runs. `main` splits its arguments at the first
 * `--`: names before it select classes, and everything after it goes to `QTest::qExec`. Each
 * selected class is built fresh from its factory and run in registration order, and the process
 * exits with 1 when any class fails or a requested name matches none.
 */
#include "UiTestMain.h"

#include <QApplication>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <utility>
#include <vector>

namespace horavex::uitest {

namespace {

// A function-local static is built on first call, so registrations from other files' static
// initialisers find it ready whatever order those files are initialised in.
std::vector<std::pair<QString, TestFactory>>& tests() {
    static std::vector<std::pair<QString, TestFactory>> all;
    return all;
}

} // namespace

// Returns true only so the macro can use the call to initialise a static bool.
bool registerTest(const char* name, TestFactory factory) {
    tests().emplace_back(QString::fromLatin1(name), std::move(factory));
    return true;
}

} // namespace horavex::uitest

// Usage: ui_tests [TestClass...] [-- qtest options]
int main(int argc, char** argv) {
    QApplication app(argc, argv);

    QStringList only;
    QStringList qtestArgs{QString::fromLocal8Bit(argv[0])};
    bool passOn = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (passOn)
            qtestArgs.append(arg);
        else if (arg == QLatin1String("--"))
            passOn = true;
        else
            only.append(arg);
    }

    int failed = 0;
    // A class asked for by name that does not exist is a failure, not an empty run.
    for (const QString& name : only) {
        const auto& all = horavex::uitest::tests();
        if (std::none_of(all.begin(), all.end(),
                         [&](const auto& test) { return test.first == name; })) {
            qWarning("No test class named %s", qPrintable(name));
            ++failed;
        }
    }
    for (const auto& [name, factory] : horavex::uitest::tests()) {
        if (!only.isEmpty() && !only.contains(name))
            continue;
        const std::unique_ptr<QObject> test = factory();
        // Counts failing classes, not failing test functions; `qExec` returns nonzero when any
        // function in the class failed.
        failed += QTest::qExec(test.get(), qtestArgs) != 0 ? 1 : 0;
    }
    return failed == 0 ? 0 : 1;
}
