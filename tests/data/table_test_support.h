// A scratch folder and an engine context for table tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/dbase/table_api.h"

namespace qel::test {

// Gives each test a new folder and an engine context before its body runs and drops both
// afterwards, so tests share no files.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X's in place with the name it made.
        char tmpl[] = "/tmp/qel-table-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ctx = code4initP();
        ASSERT_NE(ctx, 0u);
        code4safety(ctx, 0);
    }
    void TearDown() override
    {
        code4initUndo(ctx);
        std::filesystem::remove_all(dir);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
    Code4 ctx = 0;
};

}  // namespace qel::test
