// Qt SQL loads its drivers as plugins, which needs an application object: the SQL tests make
// one when the process has none.
#pragma once

#include <QCoreApplication>

namespace qel::test {

inline void EnsureSqlApplication()
{
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "sql_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

}  // namespace qel::test
