// The offscreen application the widget tests of this folder share.
#pragma once

#include <QApplication>

namespace qel::ui {

inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "controls_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A base for fixtures whose members are widgets: the application exists before them.
struct WithTestApp {
    WithTestApp() { TestApp(); }
};

}  // namespace qel::ui
