// SPDX-License-Identifier: GPL-2.0-or-later
// The nodelist compiler on arbitrary bytes (the content of NODELIST.001).
//
// The text is compiled twice: in memory in one piece, and by the run's own path
// (CheckIndex finds the nodelist newer than VELMOR.IDX and compiles the file in
// blocks of 64 KB). For an input of odd length the file starts with so many empty
// lines that a block ends in the middle of the text, where a line must be carried
// over. Checked, besides the sanitizers:
// - both compilations give the same index, which is the one VELMOR.IDX now holds, or
//   the old index stays (refused) and the text gave no zone or does not give the CRC
//   its first line states;
// - the index is as long as its records: 10 bytes a zone, 5 a net, 2 a node, the end
//   marker (and one zone block more for nets before the first zone), and ends with
//   the end marker;
// - lookups on it answer as a plain reading of the format does, within its bounds;
// - nothing but VELMOR.IDX and the log changed, no temporary file is left, the current
//   directory stays.
#include <memory>

#include "context/log.h"
#include "fuzz/harness.h"
#include "fuzz/index_model.h"
#include "fuzz/system.h"
#include "nodelist/compiler.h"
#include "nodelist/index_file.h"
#include "nodelist/nodelist_crc.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"

namespace {

using namespace fuzz;

Sandbox* box;
Tree base;
std::string startCwd, config;
const std::string kOldIndex = std::string(1200, '\0') + "Zon\xff\xff";

constexpr size_t kBlock = size_t(64) * 1024;

// The index of `text` compiled whole; `*zoned` tells whether it has a zone at all (a
// Zone line, or a net line, which opens the file's default zone).
std::string indexFromMemory(const std::string& text, bool* zoned) {
  auto run = std::make_unique<FuzzNodelist>();
  run->config = decodeConfig(reinterpret_cast<const uint8_t*>(config.data()));
  NodelistCompilation comp;
  CompileNodelistFile(run->config, run->console, comp, text, 2, "NODELIST.001");
  putEndMarker(comp.index);
  std::string idx(comp.index.begin(), comp.index.end());
  size_t records = 10 * size_t(comp.zones) + 5 * size_t(comp.nets) +
                   2 * size_t(comp.nodes) + kMarkerSize;
  FUZZ_CHECK(idx.size() == records || (comp.nets > 0 && idx.size() == records + 10),
             std::to_string(idx.size()) + " bytes for " + std::to_string(comp.zones) +
                 " zones, " + std::to_string(comp.nets) + " nets, " +
                 std::to_string(comp.nodes) + " nodes");
  FUZZ_CHECK(idx.ends_with(std::string("Zon\xff\xff", 5)), "no end marker");
  *zoned = comp.zones > 0 || comp.nets > 0;
  return idx;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keepReportChannel();
  box = new Sandbox();
  config = configRecord(
      "SysopName \"Test Sysop\"\nAddress 2:2448/400.0\nSystemDir $S/sys\n"
      "NodelistDir $S/n\nNodelist NODELIST.??? 0\nCompilePrivateNodes yes\n"
      "CompileHeldNodes yes\n",
      box->sys());
  putDir(base, "sys");
  putDir(base, "n");
  putFile(base, "sys/VELMOR.SYS", config);
  putFile(base, "n/VELMOR.IDX", kOldIndex, 1000000000);
  startCwd = currentDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = bytesOf(data, size);
  bool zoned = false;
  const std::string want = indexFromMemory(text, &zoned);

  std::string file = text;
  if (size % 2 == 1) {
    size_t split = (size + 1) / 2;
    if (split < kBlock) file = std::string(kBlock - split, '\n') + text;
  }
  Tree input;
  putFile(input, "n/NODELIST.001", file, 1000000500);
  box->reset(base, input);

  auto run = std::make_unique<FuzzNodelist>();
  run->config = decodeConfig(reinterpret_cast<const uint8_t*>(config.data()));
  int stopped = -1;
  try {
    // The log where a run of this system keeps it.
    run->log.file.open(resolvePath(joinPath(box->sysPath("sys"), "VELMOR.LOG")),
                       FileHandle::Access::AppendCreate);
    CheckIndex(run->services(), {});
  } catch (const RunStop& stop) {
    stopped = stop.exitCode;
  } catch (const IoFault& fault) {
    fail("I/O fault " + fault.operation + " " + fault.path + ": " + fault.reason);
  }
  run->log.file.close();
  FUZZ_CHECK(currentDir() == startCwd, "the current directory changed");

  Tree after = box->readSystem();
  box->checkOutside();
  for (const auto& [rel, e] : after) {
    FUZZ_CHECK(!isTemporaryName(baseName(rel)), "temporary file left: " + rel);
    FUZZ_CHECK(base.count(rel) || rel == "n/NODELIST.001" || rel == "sys/VELMOR.LOG",
               "unexpected file " + rel);
    if (rel == "n/NODELIST.001" || rel == "sys/VELMOR.SYS")
      FUZZ_CHECK(e.untouched, "changed: " + rel);
  }
  FUZZ_CHECK(after.count("n/VELMOR.IDX"), "the index is gone");
  const std::string& idx = box->bytes("n/VELMOR.IDX", after.at("n/VELMOR.IDX"));
  // A text without a zone, or one that fails its CRC, leaves the old index; every
  // other one replaces it.
  NodelistCrcCheck crc;
  crc.feed(file);
  crc.finish();
  if (!zoned || !crc.matches()) {
    FUZZ_CHECK(idx == kOldIndex,
               "a nodelist without a zone or failing its CRC replaced the old index");
  } else {
    FUZZ_CHECK(idx == want, "the compiled file (" + std::to_string(idx.size()) +
                                " bytes) differs from the text compiled whole (" +
                                std::to_string(want.size()) + " bytes)");
  }
  // A run stops with error 19 on an index below 1000 bytes, and only then.
  FUZZ_CHECK((stopped == kErrorIndexMissing) == (idx.size() < kMinIndexSize),
             "stop " + std::to_string(stopped) + " with an index of " +
                 std::to_string(idx.size()) + " bytes");
  compareLookups(run->index, idx, probesFor(idx, 40));
  return 0;
}
