// The offscreen application the form tests share.
#pragma once

#include <QApplication>
#include <filesystem>

namespace qel::forms {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "forms_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Where the tests leave the pictures a person looks at: build/tests/output/.
inline std::filesystem::path OutputFolder()
{
    const std::filesystem::path out =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "output";
    std::filesystem::create_directories(out);
    return out;
}

// A base for fixtures whose members are widgets: the application exists before them.
struct WithApp {
    WithApp() { App(); }
};

}  // namespace qel::forms
