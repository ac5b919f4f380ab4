// SPDX-License-Identifier: GPL-2.0-or-later
// The fixtures of the tests of msgstore/, rewrite/ and generate/: TestRun and
// NetmailDir over StepRun, so that these tests link nothing of run/.
#pragma once

#include "tests/testutil/netmail_dir.h"
#include "tests/testutil/step_run.h"
#include "tests/testutil/test_run.h"

using TestRun = TestRunOf<StepRun>;
using NetmailDir = NetmailDirOf<StepRun>;
