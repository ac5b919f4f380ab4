// SPDX-License-Identifier: GPL-2.0-or-later
// The fixtures of the tests of run/: TestRun and NetmailDir over the run context.
#pragma once

#include "run/run.h"
#include "run/startup.h"
#include "tests/testutil/netmail_dir.h"
#include "tests/testutil/test_run.h"

using TestRun = TestRunOf<Run>;
using NetmailDir = NetmailDirOf<Run>;
