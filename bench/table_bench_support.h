// What the benchmarks over dBASE tables share: the run's folder, removed at exit, and one
// engine context with its safety off (the tables are the benchmark's own, made afresh).
#pragma once

#include "bench/bench_support.h"
#include "data/dbase/table_api.h"

namespace qel::bench {

struct TableRun {
    TempDir dir;
    Code4 context;
    explicit TableRun(const char* prefix) : dir(prefix, false), context(code4initP())
    {
        code4safety(context, 0);
    }
};

// Made on first use under the name that first call gives: one benchmark program, one run.
inline TableRun& TableRunOf(const char* prefix)
{
    static TableRun run(prefix);
    return run;
}

}  // namespace qel::bench
