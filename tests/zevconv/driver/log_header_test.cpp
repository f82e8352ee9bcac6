/*
 * Runs ReadLogHeader over a table of small logs written to one scratch file. The table covers a
 * missing file, an empty one, a log whose first block is not an identification block,
 * identification blocks with unusable content flags or recording mode 2, and two usable ones. For
 * each kOk result, the header read must equal the log's first bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "test_support.h"
#include "zevconv/driver/log_header.h"
#include "zevconv/postag/test_logs.h"

namespace zev::conv {
namespace {

namespace fs = std::filesystem;
using namespace testlog;

TEST(ReadLogHeader, ChecksTheFirstBlockAndItsFlags) {
    struct Case {
        const char* name;
        std::optional<Bytes> log;  // none: no file
        Result result;
    };
    const Case cases[] = {
        {"missing", std::nullopt, kStgEFileNotFound},
        {"empty", Bytes{}, kNoIdentificationBlock},
        {"a position first", join({position({}), identification(3)}), kNoIdentificationBlock},
        {"no content flag", join({identification(0)}), kUnusableContentFlags},
        {"only other content bits", join({identification(0xFC)}), kUnusableContentFlags},
        {"recording mode 2", join({identification(3, 2)}), kUnusableContentFlags},
        {"raw only, mode 0", join({identification(1, 0)}), kOk},
        {"positions only", join({identification(2)}), kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "missing" case must come first in the table, because every later case writes this
        // same path and no case removes it.
        const fs::path path = test::scratchDir() / "H.ZEV";
        if (c.log) {
            test::writeBytes(path, *c.log);
        }
        LogHeader header{};
        EXPECT_EQ(ReadLogHeader(path.string().c_str(), &header), c.result);
        if (c.result == kOk) {
            // Only cases with kOk reach here, and each of them has a log, so dereferencing c.log
            // is sound; the header is compared over its own length only.
            EXPECT_TRUE(std::equal(header.begin(), header.end(), c.log->begin()));
        }
    }
}

}  // namespace
}  // namespace zev::conv
