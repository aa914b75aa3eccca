// A program that ends with a table still open and a changed record in its buffer, run as a
// process of its own (not inside the test runner, whose statics other tests made first):
// the table engine is used before the program memory, the order that once freed the record
// buffers into an address space already gone. The child must end normally, and its edit,
// which nothing wrote, must not be on disk; exit status 0 says both.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/dbase/table_api.h"

namespace {

int Leave(const std::string& table)
{
    qel::Code4 c = qel::code4initP();
    qel::Data4 d = qel::d4create(c, table, {{"NAME", 'C', 8, 0}}, {});
    if (!d) return 10;
    qel::d4appendStart(d, 0);
    qel::f4assign(qel::d4field(d, "NAME"), "FIRST");
    if (qel::d4append(d) != 0) return 11;
    qel::f4assign(qel::d4field(d, "NAME"), "EDITED");  // left in the buffer
    return 0;  // and the statics go, in whatever order they were made
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/qel-exit-XXXXXX";
    if (!::mkdtemp(tmpl)) return 2;
    const std::string table = std::string(tmpl) + "/T.DBF";
    const pid_t child = ::fork();
    if (child == 0) std::exit(Leave(table));
    int status = 0;
    ::waitpid(child, &status, 0);
    int result = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the program did not end normally (status %d)\n", status);
        result = 1;
    } else {
        qel::Code4 c = qel::code4initP();
        qel::Data4 d = qel::d4open(c, table);
        const std::string name = d && qel::d4goLow(d, 1) == 0 ? qel::f4str(qel::d4field(d, "NAME")) : "";
        if (name.rfind("FIRST ", 0) != 0) {
            std::fprintf(stderr, "the record on disk is not the one written: \"%s\"\n",
                         name.c_str());
            result = 1;
        }
        qel::code4initUndo(c);
    }
    std::filesystem::remove_all(tmpl);
    return result;
}
