#include "Models/SnapshotFile.h"

#include "Models/AclJsonContext.h"
#include "Models/GzipReader.h"
#include "Models/GzipWriter.h"
#include "Models/ReadAheadSource.h"
#include "Platform/ByteStream.h"
#include "Platform/FileLoading.h"
#include "Platform/FileSaving.h"

namespace zentorra {

void SaveSnapshot(const AclNode& root, const std::string& path, platform::WriteCounter* written) {
  const auto write = [&root](ByteSink& file) {
    GzipWriter gzip(file);
    AclJsonContext::Default().Write(root, gzip);
    gzip.Finish();
  };
  const platform::FileOperationResult saved = platform::SaveFile(path, write, written);
  if (!saved.Ok()) throw SnapshotFileError(saved);
}

AclNodePtr LoadSnapshot(const std::string& path) {
  AclNodePtr root;
  const platform::FileOperationResult loaded = platform::LoadFile(path, [&root](ByteSource& file) {
    GzipReader gzip(file);
    try {
      // The file is read and decompressed on a second thread while this one parses.
      ReadAheadSource text(gzip);
      root = AclJsonContext::Default().Read(text);
    } catch (const SnapshotFileError&) {
      // A text cut off with its file makes the parser complain about the text; the cut is the cause.
      // The read-ahead thread has stopped by now (`text` is gone), so the reader's state is ours.
      gzip.ThrowIfCut();
      throw;
    }
  });
  if (!loaded.Ok()) throw SnapshotFileError(loaded);
  return root;
}

}  // namespace zentorra
