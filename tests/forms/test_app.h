// The offscreen application the form tests share.
#pragma once

#include <QApplication>

namespace qel::forms {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "forms_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A base for fixtures whose members are widgets: the application exists before them.
struct WithApp {
    WithApp() { App(); }
};

}  // namespace qel::forms
