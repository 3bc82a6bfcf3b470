#include "Models/SnapshotFile.h"

#include "Models/AclJsonContext.h"
#include "Models/ByteStream.h"
#include "Models/GzipStream.h"
#include "Platform/FileLoading.h"
#include "Platform/FileSaving.h"

namespace zentorra {

void SaveSnapshot(const AclNode& root, const std::string& path) {
  const platform::FileOperationResult saved = platform::SaveFile(path, [&root](ByteSink& file) {
    GzipWriter gzip(file);  // its 64 KiB output buffer is the only buffer in front of the file
    AclJsonContext::Default().Write(root, gzip);
    gzip.Finish();
  });
  if (!saved.Ok()) throw SnapshotFileError(saved.Error);
}

AclNodePtr LoadSnapshot(const std::string& path) {
  AclNodePtr root;
  const platform::FileOperationResult loaded = platform::LoadFile(path, [&root](ByteSource& file) {
    GzipReader gzip(file);
    try {
      root = AclJsonContext::Default().Read(gzip);
    } catch (const SnapshotFileError&) {
      // A text cut off with its file makes the parser complain about the text; the cut is the cause.
      gzip.ThrowIfCutInsideData();
      throw;
    }
  });
  if (!loaded.Ok()) throw SnapshotFileError(loaded.Error);
  return root;
}

}  // namespace zentorra
