// Reading a 50 MB stream out of a compound document (a copy from the
// document's image), beside a bare memcpy of the same bytes and olefile
// reading the same stream from the same file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/compoundfile.h"

namespace {

// Times four ways of getting 50 MB into a buffer, all fed from one compound document that is built
// in memory on first use and then shared. Two go through the compound-file reader, one opening the
// document before the timed loop and one inside it. The third is a plain memcpy out of the image,
// and the last hands the image to Python through a temporary file. Each reports iterations times
// the stream size as bytes processed, so the results compare as bytes per second.
constexpr size_t kStreamSize = 50u << 20;

const std::vector<uint8_t>& DocumentImage() {
  static const std::vector<uint8_t> image = [] {
    std::vector<uint8_t> data(kStreamSize);
    // The low byte of the shifted product is kept, a repeatable pattern in which neighbours
    // differ: index 0 gives 0 and index 1 gives 187.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    auto doc = rz::TCompoundFile::CreateInMemory();
    rz::TCFStorage root = doc.Root();
    root.CreateStream(u"Small")->Write("abc", 3);
    root.CreateStream(u"Workbook")->Write(data.data(), static_cast<int64_t>(data.size()));
    doc.Commit();
    return doc.Bytes();
  }();
  return image;
}

void ReportMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in KiB. It is the peak of the whole process and never falls, so it
  // also covers benchmarks that ran earlier.
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void ReadWorkbook(const rz::TCompoundFile& doc, std::vector<uint8_t>& out) {
  auto stream = doc.Root().OpenStream(u"Workbook");
  // The length comes from the stream, not from the vector, so out must already hold at least that
  // much; both callers size it to kStreamSize.
  stream->ReadBuffer(out.data(), stream->GetSize());
}

void BM_ReadStream(benchmark::State& state) {
  auto doc = rz::TCompoundFile::OpenBytes(std::span<const uint8_t>(DocumentImage()));
  std::vector<uint8_t> out(kStreamSize);
  for (auto _ : state) {
    ReadWorkbook(doc, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
  ReportMemory(state);
}
BENCHMARK(BM_ReadStream)->Unit(benchmark::kMillisecond);

// Opening includes copying the caller's bytes and parsing the tables.
void BM_OpenAndReadStream(benchmark::State& state) {
  std::vector<uint8_t> out(kStreamSize);
  for (auto _ : state) {
    auto doc = rz::TCompoundFile::OpenBytes(std::span<const uint8_t>(DocumentImage()));
    ReadWorkbook(doc, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
  ReportMemory(state);
}
BENCHMARK(BM_OpenAndReadStream)->Unit(benchmark::kMillisecond);

void BM_MemcpyBaseline(benchmark::State& state) {
  const auto& image = DocumentImage();
  std::vector<uint8_t> out(kStreamSize);
  for (auto _ : state) {
    // The source starts 4096 bytes in, so the image must be at least kStreamSize + 4096 bytes
    // long.
    std::memcpy(out.data(), image.data() + 4096, kStreamSize);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
}
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);

// The same stream read by olefile from a file; the time is the one olefile
// itself reports for opening and reading, start-up of Python excluded.
void BM_OlefileReadStream(benchmark::State& state) {
  if (access("/usr/bin/python3", X_OK) != 0) {
    state.SkipWithError("no /usr/bin/python3");
    return;
  }
  const std::string path = (std::filesystem::temp_directory_path() / ("rz_bench_" + std::to_string(getpid()))).string();
  {
    // The file is closed before the child process starts, so that no bytes are still held in the
    // stdio buffer.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(DocumentImage().data(), 1, DocumentImage().size(), f);
    std::fclose(f);
  }
  const std::string command =
      "/usr/bin/python3 -c \"import sys, time, olefile\n"
      "t = time.perf_counter()\n"
      "d = olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read()\n"
      "print(time.perf_counter() - t, len(d))\" " +
      path;
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = 0;
    size_t size = 0;
    // The null test comes first, since fscanf needs a valid stream. A short read in Python shows
    // up as a wrong length and fails the run.
    if (!pipe || std::fscanf(pipe, "%lf %zu", &seconds, &size) != 2 || size != kStreamSize) {
      if (pipe) pclose(pipe);
      state.SkipWithError("olefile did not read the stream");
      // Leaving the loop rather than the function lets the temporary file still be removed.
      break;
    }
    pclose(pipe);
    state.SetIterationTime(seconds);
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
}
BENCHMARK(BM_OlefileReadStream)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
