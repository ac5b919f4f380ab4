// SPDX-License-Identifier: GPL-2.0-or-later
// A measurement, not a test: compiling a nodelist against merely reading it, and the
// cost of one address lookup. Run it by hand:
//   nodelist_bench [nodelist file [rounds]]
// Without a file it writes a generated list of about 100,000 lines to a temporary
// directory and measures that. With a number of rounds it only compiles the file that
// many times, a run to profile (perf record) without the lookups.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "context/config.h"
#include "nodelist/compiler.h"
#include "nodelist/index_file.h"
#include "nodelist/nodelist_index.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Zones 1 to 4, 250 hosts each, 100 nodes per host: 100,004 lines of realistic width.
std::string generatedList() {
  std::string s = ";A Generated nodelist for measuring -- Day number 001 : 00000\r\n";
  for (int zone = 1; zone <= 4; ++zone) {
    s.append("Zone,").append(std::to_string(zone));
    s.append(",Zone_Coordinator,Somewhere,Some_Sysop,1-555-555-0000,9600,CM,XA,IBN\r\n");
    for (int host = 1; host <= 250; ++host) {
      s.append("Host,").append(std::to_string(zone * 1000 + host));
      s.append(",Net_Host,Some_Town,Host_Sysop,1-555-555-0001,9600,CM,XA,IBN\r\n");
      for (int node = 1; node <= 99; ++node) {
        s.append(node % 10 == 0 ? "Pvt," : ",").append(std::to_string(node));
        s.append(
            ",Some_BBS,Some_Town,Node_Sysop,-Unpublished-,300,CM,IBN,INA:bbs."
            "example\r\n");
      }
    }
  }
  return s + "\x1A";
}

template <typename F>
double bestOf(int rounds, F f) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(best, secondsSince(start));
  }
  return best;
}

struct Address {
  uint16_t zone, net, node;
};

// Addresses taken from the index itself, every second one with a node number that is
// most likely not listed, so both answers are measured.
std::vector<Address> listedAddresses(const NodelistIndex& index) {
  std::vector<Address> known;
  const std::vector<uint8_t>& b = index.bytes();
  uint16_t zone = 0, net = 0;
  auto isMarker = [&](size_t i, char a, char b2, char c) {
    return i + 5 <= b.size() && b[i] == uint8_t(a) && b[i + 1] == uint8_t(b2) &&
           b[i + 2] == uint8_t(c);
  };
  for (size_t i = 0; i + 2 <= b.size();) {
    bool isZone = isMarker(i, 'Z', 'o', 'n');
    if (isZone || isMarker(i, 'N', 'e', 't')) {
      (isZone ? zone : net) = uint16_t(b[i + 3] | (b[i + 4] << 8));
      i += 5;
    } else {
      known.push_back({zone, net, uint16_t(b[i] | (b[i + 1] << 8))});
      i += 2;
    }
  }
  return known;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  std::string tmpDir;
  if (argc > 1) {
    path = argv[1];
  } else {
    char tmpl[] = "/tmp/velmor-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    tmpDir = tmpl;
    path = tmpDir + "/NODELIST.001";
    writeFileAtomic(path, generatedList());
  }
  std::string sink;
  Console console(&sink, {});
  SystemConfig config;
  config.compilePrivateNodes = 1;

  std::string text;
  if (!tryReadFile(path, &text)) {
    std::fprintf(stderr, "nodelist_bench: can't read %s\n", path.c_str());
    return 1;
  }
  size_t lines = size_t(std::count(text.begin(), text.end(), '\n'));
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  double readOnly = bestOf(rounds, [&] { tryReadFile(path, &text); });
  NodelistCompilation comp;
  auto compile = [&] {
    comp = NodelistCompilation{};
    sink.clear();
    CompileNodelistFile(config, console, comp, text, 1, "NODELIST");
  };
  double compileOnly = bestOf(rounds, compile);
  if (argc > 2) {
    std::printf("compile alone %8.2f ms (best of %d), %.1f ns per line\n",
                compileOnly * 1e3, rounds, compileOnly * 1e9 / double(lines ? lines : 1));
    return 0;
  }
  double readAndCompile = bestOf(rounds, [&] {
    tryReadFile(path, &text);
    compile();
  });
  putEndMarker(comp.index);
  NodelistIndex index;
  index.load(comp.index);
  const LookupSettings with;  // no extra listed nodes, no trace

  std::vector<Address> known = listedAddresses(index);
  if (known.empty()) known.push_back({1, 1, 1});
  std::mt19937 rng(42);
  const int lookups = 200000;
  std::vector<uint16_t> nets(lookups), nodes(lookups), zones(lookups);
  for (int i = 0; i < lookups; ++i) {
    const Address& a = known[rng() % known.size()];
    zones[i] = a.zone;
    nets[i] = a.net;
    nodes[i] = i % 2 ? uint16_t(a.node ^ 0x4000) : a.node;
  }
  int listed = 0;
  double zoneLookups = bestOf(3, [&] {
    listed = 0;
    for (int i = 0; i < lookups; ++i)
      listed += index.LookupZoneNetNode(with, zones[i], nets[i], nodes[i]);
  });
  double netLookups = bestOf(3, [&] {
    for (int i = 0; i < lookups; ++i) index.LookupNetNode(with, nets[i], nodes[i]);
  });

  std::printf("nodelist      %s: %zu bytes, %zu lines\n", path.c_str(), text.size(),
              lines);
  std::printf("index         %zu bytes; zones %u, nets %u, nodes %u\n",
              index.bytes().size(), comp.zones, comp.nets, comp.nodes);
  std::printf("read only     %8.2f ms (best of %d)\n", readOnly * 1e3, rounds);
  std::printf("read+compile  %8.2f ms (best of %d), %.2f x reading\n",
              readAndCompile * 1e3, rounds, readAndCompile / readOnly);
  std::printf("compile alone %8.2f ms, %.1f ns per line\n", compileOnly * 1e3,
              compileOnly * 1e9 / double(lines ? lines : 1));
  std::printf("LookupZoneNetNode %8.0f ns each (%d of %d listed)\n",
              zoneLookups * 1e9 / lookups, listed, lookups);
  std::printf("LookupNetNode     %8.0f ns each\n", netLookups * 1e9 / lookups);
  if (!tmpDir.empty()) {
    unlink(path.c_str());
    rmdir(tmpDir.c_str());
  }
  return 0;
}
