/*
 * Builds each member's written name once, comma included where needed, and serves them from one
 * shared instance built on first use.
 */
#include "Models/AclJsonContext.h"

namespace zentorra {

AclJsonContext::AclJsonContext() {
  for (std::size_t i = 0; i < kJsonMemberCount; ++i) {
    const auto member = static_cast<JsonMember>(i);
    // For example, Name gives "Name": and Size gives ,"Size":.
    writtenNames_[i] = std::string(IsFirstOfObject(member) ? "" : ",") + '"' + std::string(JsonMemberName(member)) + "\":";
  }
}

const AclJsonContext& AclJsonContext::Default() {
  static const AclJsonContext context;
  return context;
}

}  // namespace zentorra
