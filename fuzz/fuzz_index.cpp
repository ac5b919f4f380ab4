// SPDX-License-Identifier: GPL-2.0-or-later
// Lookups on an arbitrary VELMOR.IDX, taken as a run takes it: CheckIndex (no
// nodelist configured, so nothing is compiled) and LoadIndex, then lookups of the
// zones, nets and nodes the bytes name and of a few fixed addresses. An input shorter
// than the 1000 bytes a run accepts is put after zero bytes, so the input's own
// bytes always reach the end of the index, where the bounds are. Checked, besides
// the sanitizers (the buffer is exactly as long as the file):
// - the run accepts the index and loads it byte for byte;
// - every lookup answers, and sets the zone found, as a plain reading of the format;
// - the index file is not changed, nothing else appears, the current directory stays.
#include <memory>

#include "context/config.h"
#include "context/log.h"
#include "context/stop.h"
#include "fuzz/harness.h"
#include "fuzz/index_model.h"
#include "fuzz/system.h"
#include "nodelist/compiler.h"
#include "nodelist/index_file.h"
#include "nodelist/nodelist_index.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/io_fault.h"

namespace {

using namespace fuzz;

Sandbox* box;
Tree base;
std::string startCwd, config;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keepReportChannel();
  box = new Sandbox();
  config = configRecord(
      "SysopName \"Test Sysop\"\nAddress 2:2448/400.0\nNodelistDir $S/n\n", box->sys());
  putDir(base, "n");
  startCwd = currentDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string idx = bytesOf(data, size);
  if (idx.size() < kMinIndexSize) idx.insert(0, kMinIndexSize - idx.size(), '\0');
  Tree input;
  putFile(input, "n/VELMOR.IDX", idx);
  box->reset(base, input);

  auto run = std::make_unique<FuzzNodelist>();
  run->config = decodeConfig(reinterpret_cast<const uint8_t*>(config.data()));
  try {
    CheckIndex(run->services(), {});
    LoadIndex(run->console, run->config, true, run->index);
  } catch (const RunStop& stop) {
    fail("the run refused an index of " + std::to_string(idx.size()) + " bytes: stop " +
         std::to_string(stop.exitCode));
  } catch (const IoFault& fault) {
    fail("I/O fault " + fault.operation + " " + fault.path + ": " + fault.reason);
  }
  FUZZ_CHECK(currentDir() == startCwd, "the current directory changed");
  const std::vector<uint8_t>& loaded = run->index.bytes();
  FUZZ_CHECK(std::string(loaded.begin(), loaded.end()) == idx,
             "LoadIndex loaded " + std::to_string(loaded.size()) +
                 " bytes of a file of " + std::to_string(idx.size()));

  compareLookups(run->index, idx, probesFor(idx, 40));

  Tree after = box->readSystem();
  box->checkOutside();
  FUZZ_CHECK(after.size() == 2 && after.count("n/VELMOR.IDX") &&
                 after.at("n/VELMOR.IDX").untouched,
             "the nodelist directory changed");
  return 0;
}
