// The one QApplication of the window tests, made on first use and never destroyed (Qt's own
// globals may be gone by the time static destructors run); without a display the offscreen
// platform stands in.
#pragma once

#include <QApplication>

namespace pellix::test {

inline QApplication& uiTestApp()
{
    static int argc = 1;
    static char name[] = "test_app_ui";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace pellix::test
