#include "Models/GzipWriter.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tbb/info.h>
#include <zlib.h>

#include "Models/SnapshotFileError.h"

namespace zentorra {
namespace {

// deflate's window: the most a match can reach back, so the most of a dictionary it can use.
constexpr std::size_t kWindowSize = 32 * 1024;

// No flags, no time, XFL 0 (what zlib writes at level 6), operating system 10.
constexpr char kHeader[10] = {'\x1F', '\x8B', '\x08', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x0A'};

// One block of text on its way through a deflater. Blocks are used again once written, so their
// buffers are allocated (and their pages touched) once per save, not once per block.
struct Block {
  std::string text;
  std::string dictionary;  // the text just before the block, up to 32 KiB; empty for the first
  bool last = false;
  // Filled by the deflater. Not a string: growing one would zero the bytes deflate then overwrites.
  std::unique_ptr<Bytef[]> compressed;
  std::size_t compressedCapacity = 0;
  std::size_t compressedSize = 0;
  uLong crc = 0;
  std::string failure;  // why deflating failed; empty on success
  bool done = false;    // under the writer's mutex
};

// A raw deflate stream (no wrapper: the header and trailer go around the joined blocks) at the
// snapshot's settings, reset for each block so its 256 KiB of state is allocated once.
class BlockDeflater {
 public:
  BlockDeflater() {
    // Level -1 is zlib's default (6); -15: a 32 KiB window, raw; memory level 8.
    initResult_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  }
  ~BlockDeflater() {
    if (initResult_ == Z_OK) deflateEnd(&stream_);
  }
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  // Never throws: a failure is left in `block.failure`, to be reported on the writer's thread.
  void Compress(Block& block) noexcept {
    try {
      CompressOrFail(block);
    } catch (const std::exception& e) {
      block.failure = e.what();
    }
  }

 private:
  void CompressOrFail(Block& block) {
    int rc = initResult_;
    if (rc == Z_OK) rc = deflateReset(&stream_);
    if (rc == Z_OK && !block.dictionary.empty())
      rc = deflateSetDictionary(&stream_, Bytes(block.dictionary), static_cast<uInt>(block.dictionary.size()));
    if (rc != Z_OK) return Fail(block, rc);
    block.crc = crc32_z(0, Bytes(block.text), block.text.size());

    // Every block but the last ends with a sync flush: an empty stored block that leaves the
    // stream byte-aligned and not final, so the next block's bytes can follow directly.
    const int flush = block.last ? Z_FINISH : Z_SYNC_FLUSH;
    stream_.next_in = Bytes(block.text);
    stream_.avail_in = static_cast<uInt>(block.text.size());
    const std::size_t bound = deflateBound(&stream_, block.text.size()) + 64;
    if (block.compressedCapacity < bound) Grow(block, bound);
    std::size_t produced = 0;
    for (;;) {
      stream_.next_out = block.compressed.get() + produced;
      stream_.avail_out = static_cast<uInt>(block.compressedCapacity - produced);
      rc = deflate(&stream_, flush);
      produced = block.compressedCapacity - stream_.avail_out;
      if (rc == Z_STREAM_ERROR) return Fail(block, rc);
      // A flush is complete when deflate leaves output space unused; Z_FINISH says so itself.
      if (block.last ? rc == Z_STREAM_END : stream_.avail_out != 0) break;
      if (stream_.avail_out != 0) return Fail(block, rc);
      Grow(block, 2 * block.compressedCapacity);
    }
    block.compressedSize = produced;
  }

  // Makes room for `capacity` bytes of output, keeping what is there.
  static void Grow(Block& block, std::size_t capacity) {
    auto larger = std::make_unique_for_overwrite<Bytef[]>(capacity);
    if (block.compressed) std::memcpy(larger.get(), block.compressed.get(), block.compressedCapacity);
    block.compressed = std::move(larger);
    block.compressedCapacity = capacity;
  }

  void Fail(Block& block, int code) {
    block.failure = stream_.msg != nullptr ? stream_.msg : zError(code);
  }

  static Bytef* Bytes(std::string& text) { return reinterpret_cast<Bytef*>(text.data()); }

  z_stream stream_{};
  int initResult_ = Z_OK;
};

}  // namespace

struct GzipWriter::State {
  State(ByteSink& sink, int workerCount)
      : out(sink), workerLimit(workerCount) {}

  ~State() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    workReady.notify_all();
    for (std::thread& worker : workers) worker.join();
  }

  ByteSink& out;
  int workerLimit;  // 0 until the workers start: asking oneTBB costs more than a small text's whole save
  std::string current;  // the block being filled
  std::string window;   // the last 32 KiB of text before `current`
  uLong crc = crc32(0, Z_NULL, 0);
  std::uint64_t length = 0;
  bool headerWritten = false;
  bool finished = false;

  std::mutex mutex;
  std::condition_variable workReady;  // a block waits in `queue`, or the writer stops
  std::condition_variable blockDone;  // a block in `inFlight` is done
  std::deque<std::shared_ptr<Block>> queue;     // waiting for a worker
  std::deque<std::shared_ptr<Block>> inFlight;  // handed to the workers, in text order, not yet written
  bool stopping = false;
  std::vector<std::thread> workers;  // started with the first full block
  std::vector<std::shared_ptr<Block>> spare;  // written blocks, for the caller to fill again

  void WorkerLoop() {
    BlockDeflater deflater;
    std::unique_lock lock(mutex);
    for (;;) {
      workReady.wait(lock, [&] { return stopping || !queue.empty(); });
      if (stopping) return;
      std::shared_ptr<Block> block = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      deflater.Compress(*block);
      lock.lock();
      block->done = true;
      blockDone.notify_all();
    }
  }

  void Submit(bool last) {
    std::shared_ptr<Block> block;
    if (spare.empty()) {
      block = std::make_shared<Block>();
    } else {
      block = std::move(spare.back());
      spare.pop_back();
    }
    std::swap(block->text, current);  // `current` gets the spare's emptied buffer, if any
    current.clear();
    block->dictionary = window;
    block->last = last;
    block->failure.clear();
    block->done = false;
    const std::string& text = block->text;
    if (text.size() >= kWindowSize) {
      window.assign(text, text.size() - kWindowSize, kWindowSize);
    } else {
      window += text;
      if (window.size() > kWindowSize) window.erase(0, window.size() - kWindowSize);
    }
    if (!last) current.reserve(kBlockSize);

    if (workers.empty() && last) {
      // The whole text fitted in one block: no thread is worth starting.
      BlockDeflater deflater;
      deflater.Compress(*block);
      Emit(*block);
      return;
    }
    if (workers.empty()) {
      if (workerLimit <= 0) workerLimit = std::max(1, tbb::info::default_concurrency());
      workers.reserve(static_cast<std::size_t>(workerLimit));
      for (int i = 0; i < workerLimit; ++i) workers.emplace_back([this] { WorkerLoop(); });
    }
    {
      std::lock_guard lock(mutex);
      queue.push_back(block);
      inFlight.push_back(std::move(block));
    }
    workReady.notify_one();
    // Two blocks per worker keep every worker busy while the caller writes; more would only hold memory.
    EmitDone(static_cast<std::size_t>(2 * workerLimit));
  }

  // Writes the finished blocks at the front of `inFlight`, waiting for the oldest while `limit` or
  // more are in flight (a limit of 1 waits for all).
  void EmitDone(std::size_t limit) {
    for (;;) {
      std::shared_ptr<Block> head;
      {
        std::unique_lock lock(mutex);
        if (inFlight.empty()) return;
        if (!inFlight.front()->done) {
          if (inFlight.size() < limit) return;
          blockDone.wait(lock, [&] { return inFlight.front()->done; });
        }
        head = std::move(inFlight.front());
        inFlight.pop_front();
      }
      Emit(*head);
      spare.push_back(std::move(head));
    }
  }

  void Emit(const Block& block) {
    if (!block.failure.empty())
      throw SnapshotFileError("Compressing the snapshot failed: " + block.failure + ".");
    if (!headerWritten) {
      out.Write(kHeader, sizeof kHeader);
      headerWritten = true;
    }
    out.Write(reinterpret_cast<const char*>(block.compressed.get()), block.compressedSize);
    crc = crc32_combine(crc, block.crc, static_cast<z_off_t>(block.text.size()));
    length += block.text.size();
  }
};

GzipWriter::GzipWriter(ByteSink& out, int workers) : state_(std::make_unique<State>(out, workers)) {}

GzipWriter::~GzipWriter() = default;

void GzipWriter::Write(const char* data, std::size_t size) {
  State& s = *state_;
  if (s.finished) throw SnapshotFileError("Compressing the snapshot failed: the stream is already finished.");
  while (size != 0) {
    const std::size_t n = std::min(size, kBlockSize - s.current.size());
    s.current.append(data, n);
    data += n;
    size -= n;
    if (s.current.size() == kBlockSize) s.Submit(false);
  }
}

void GzipWriter::Finish() {
  State& s = *state_;
  if (s.finished) return;
  s.Submit(true);
  s.EmitDone(1);
  // CRC-32 and the length modulo 2^32, both little-endian.
  char trailer[8];
  const std::uint32_t crc = static_cast<std::uint32_t>(s.crc);
  const std::uint32_t length = static_cast<std::uint32_t>(s.length);
  for (int i = 0; i < 4; ++i) {
    trailer[i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    trailer[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  }
  s.out.Write(trailer, sizeof trailer);
  s.finished = true;
}

}  // namespace zentorra
