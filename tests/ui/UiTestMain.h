#pragma once

#include <QObject>

#include <functional>
#include <memory>

// The window tests share one executable: each test class registers itself here and the main
// function runs them all (or only the classes named on the command line) with one QApplication.
namespace horavex::uitest {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

bool registerTest(const char* name, TestFactory factory);

} // namespace horavex::uitest

#define HORAVEX_UI_TEST(Class)                                                                     \
    static const bool Class##Registered =                                                          \
        horavex::uitest::registerTest(#Class, [] { return std::make_unique<Class>(); });
