// The bare-machine C sample: built with sdcc against our start-up and
// register header, run from RAM and as the boot ROM.

#include <gtest/gtest.h>

#include <string>

#include "kestrel_process.h"
#include "run_options.h"
#include "scratch_folder.h"

namespace {

TEST(BareC, ReachesTheOnChipRegistersFromRamAndRom) {
  // Wrong I/O addressing would read external ports (FF) and send nothing.
  const std::string expected =
      "Hello from C on the bare Z180!\r\nCBAR F0, ICR 00, RLDR1L 5A\r\nLines: 02\r\n";
  TScratchFolder folder;
  for (const char* option : {"--ram", "--rom"}) {
    SCOPED_TRACE(option);
    const TRun r =
        RunKestrel({option, KESTREL_BARE_C_HELLO, "--until-halt", "--timeout", "60"}, folder.Path());
    EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
    EXPECT_EQ(r.Out, expected);
  }
}

}  // namespace
