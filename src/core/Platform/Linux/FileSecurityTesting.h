#pragma once
// Test-only controls of the Linux DACL reader. Production code never calls these.

#include <string>

namespace zentorra::platform::testing {

enum class SourceKind {
  SambaNtAcl,    // the attribute holds a Samba security.NTACL value and is read in its place
  SelfRelative,  // the attribute holds a plain self-relative descriptor and stands in for the
                 // CIFS client attribute on every file system, not only on CIFS mounts
};

// Makes ReadDacl take the descriptor from `attributeName` (for instance a `user.*` or `trusted.*`
// attribute), so that the CIFS path can be exercised on a local file system. Forgets what was
// learned about file systems. Not for use while a scan runs.
void SetSecurityDescriptorAttributeForTesting(const std::string& attributeName, SourceKind kind);

// Restores the production attribute names.
void ClearSecurityDescriptorAttributeForTesting();

// Makes attribute reads take the full path, as they do on a kernel without getxattrat (false:
// decide again on the next read). Not for use while a scan runs.
void ReadAttributesByPathForTesting(bool byPath);

}  // namespace zentorra::platform::testing
