// The two security-descriptor decoders on the same bytes, and every DACL either accepts through
// the rule normalisation, as a file and as a folder (the two take different paths).

#include <cstddef>
#include <cstdint>
#include <span>

#include "Engine/AclRules.h"
#include "Platform/NtSecurityDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zentorra;
  const std::span<const std::uint8_t> bytes(data, size);
  // A fresh pool and SID-name cache for each input, as for each operation: one shared set would
  // grow with every input and make a run depend on the ones before it.
  RuleCaches caches;
  for (const platform::DaclReadResult& result :
       {platform::DecodeNtAclAttribute(bytes), platform::DecodeSelfRelativeSecurityDescriptor(bytes)}) {
    if (!result.Ok()) continue;
    NormalizeDacl(result.Value, false, caches);
    NormalizeDacl(result.Value, true, caches);
  }
  return 0;
}
