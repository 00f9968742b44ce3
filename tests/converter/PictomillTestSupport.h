#pragma once
// Shared by Pictomill's core and window tests.

#include "TestSupport.h"
#include "converter/PictomillJobs.h"

namespace pictomilltest {

// Install and work folder inside this test's own folder.
inline pictomill::WorkPlace workPlace()
{
    pictomill::WorkPlace w;
    w.installFolder = cvtest::testDir() + QStringLiteral("/Pictomill/");
    w.binFolder = w.installFolder + QStringLiteral("bin/");
    return w;
}

} // namespace pictomilltest
