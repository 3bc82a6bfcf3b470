// Naming SIDs on Linux: the well-known SIDs from a built-in table, Samba's Unix user and group
// SIDs (S-1-22-1-<uid>, S-1-22-2-<gid>) through the account database. No domain is asked, so a
// domain or machine account has no name here and its SID stands in for it.

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/FileSecurity.h"

namespace zentorra::platform {
namespace {

// One table row: the identifier authority, how many entries of Sub are used (Count, at most six),
// the sub-authority values in order, and the name given back for a match.
struct WellKnownSid {
  std::uint64_t Authority;
  std::uint8_t Count;
  std::uint32_t Sub[6];
  const char* Domain;
  const char* Name;
};

// Searched front to back by FromTable; a SID matches a row only when authority, count and every
// used sub-authority agree, so rows that differ only in count stay distinct.
constexpr WellKnownSid kWellKnownSids[] = {
    {0, 1, {0}, "", "NULL SID"},
    {1, 1, {0}, "", "Everyone"},
    {2, 1, {0}, "", "LOCAL"},
    {2, 1, {1}, "", "CONSOLE LOGON"},
    {3, 1, {0}, "", "CREATOR OWNER"},
    {3, 1, {1}, "", "CREATOR GROUP"},
    {3, 1, {2}, "", "CREATOR OWNER SERVER"},
    {3, 1, {3}, "", "CREATOR GROUP SERVER"},
    {3, 1, {4}, "", "OWNER RIGHTS"},
    {5, 1, {1}, "NT AUTHORITY", "DIALUP"},
    {5, 1, {2}, "NT AUTHORITY", "NETWORK"},
    {5, 1, {3}, "NT AUTHORITY", "BATCH"},
    {5, 1, {4}, "NT AUTHORITY", "INTERACTIVE"},
    {5, 1, {6}, "NT AUTHORITY", "SERVICE"},
    {5, 1, {7}, "NT AUTHORITY", "ANONYMOUS LOGON"},
    {5, 1, {8}, "NT AUTHORITY", "PROXY"},
    {5, 1, {9}, "NT AUTHORITY", "ENTERPRISE DOMAIN CONTROLLERS"},
    {5, 1, {10}, "NT AUTHORITY", "SELF"},
    {5, 1, {11}, "NT AUTHORITY", "Authenticated Users"},
    {5, 1, {12}, "NT AUTHORITY", "RESTRICTED"},
    {5, 1, {13}, "NT AUTHORITY", "TERMINAL SERVER USER"},
    {5, 1, {14}, "NT AUTHORITY", "REMOTE INTERACTIVE LOGON"},
    {5, 1, {15}, "NT AUTHORITY", "This Organization"},
    {5, 1, {17}, "NT AUTHORITY", "IUSR"},
    {5, 1, {18}, "NT AUTHORITY", "SYSTEM"},
    {5, 1, {19}, "NT AUTHORITY", "LOCAL SERVICE"},
    {5, 1, {20}, "NT AUTHORITY", "NETWORK SERVICE"},
    {5, 1, {33}, "NT AUTHORITY", "WRITE RESTRICTED"},
    {5, 1, {113}, "NT AUTHORITY", "Local account"},
    {5, 1, {114}, "NT AUTHORITY", "Local account and member of Administrators group"},
    {5, 2, {32, 544}, "BUILTIN", "Administrators"},
    {5, 2, {32, 545}, "BUILTIN", "Users"},
    {5, 2, {32, 546}, "BUILTIN", "Guests"},
    {5, 2, {32, 547}, "BUILTIN", "Power Users"},
    {5, 2, {32, 548}, "BUILTIN", "Account Operators"},
    {5, 2, {32, 549}, "BUILTIN", "Server Operators"},
    {5, 2, {32, 550}, "BUILTIN", "Print Operators"},
    {5, 2, {32, 551}, "BUILTIN", "Backup Operators"},
    {5, 2, {32, 552}, "BUILTIN", "Replicator"},
    {5, 2, {32, 554}, "BUILTIN", "Pre-Windows 2000 Compatible Access"},
    {5, 2, {32, 555}, "BUILTIN", "Remote Desktop Users"},
    {5, 2, {32, 556}, "BUILTIN", "Network Configuration Operators"},
    {5, 2, {32, 558}, "BUILTIN", "Performance Monitor Users"},
    {5, 2, {32, 559}, "BUILTIN", "Performance Log Users"},
    {5, 2, {32, 560}, "BUILTIN", "Windows Authorization Access Group"},
    {5, 2, {32, 561}, "BUILTIN", "Terminal Server License Servers"},
    {5, 2, {32, 562}, "BUILTIN", "Distributed COM Users"},
    {5, 2, {32, 568}, "BUILTIN", "IIS_IUSRS"},
    {5, 2, {32, 569}, "BUILTIN", "Cryptographic Operators"},
    {5, 2, {32, 573}, "BUILTIN", "Event Log Readers"},
    {5, 2, {32, 574}, "BUILTIN", "Certificate Service DCOM Access"},
    {5, 2, {32, 578}, "BUILTIN", "Hyper-V Administrators"},
    {5, 2, {32, 579}, "BUILTIN", "Access Control Assistance Operators"},
    {5, 2, {32, 580}, "BUILTIN", "Remote Management Users"},
    {5, 2, {80, 0}, "NT SERVICE", "ALL SERVICES"},
    // Owns most of a Windows system volume, so it is common on descriptors read from a Windows server.
    {5, 6, {80, 956008885, 3418522649, 1831038044, 1853292631, 2271478464}, "NT SERVICE", "TrustedInstaller"},
    {15, 2, {2, 1}, "APPLICATION PACKAGE AUTHORITY", "ALL APPLICATION PACKAGES"},
    {15, 2, {2, 2}, "APPLICATION PACKAGE AUTHORITY", "ALL RESTRICTED APPLICATION PACKAGES"},
};

// The name of a well-known SID, or nullopt when no row matches.
std::optional<AccountName> FromTable(const Sid& sid) {
  for (const WellKnownSid& known : kWellKnownSids) {
    // Authority and count are compared first, so S-1-5-32 (count 1) never matches a two-value
    // BUILTIN row such as 32, 544.
    if (known.Authority != sid.Authority || known.Count != sid.SubAuthorityCount) continue;
    bool same = true;
    // Only the first Count sub-authorities are compared; the check stops at the first difference.
    for (std::size_t i = 0; i < known.Count && same; ++i) same = known.Sub[i] == sid.SubAuthorities[i];
    if (same) return AccountName{known.Domain, known.Name};
  }
  return std::nullopt;
}

// getpwuid_r / getgrgid_r with a buffer that grows until the entry fits. `lookup` returns the
// function's result code and sets `found`.
template <typename Lookup>
std::optional<std::string> LookupWithGrowingBuffer(long sizeHint, Lookup lookup) {
  // sysconf gives -1 when it has no suggested size, so 1024 is the start then; each ERANGE doubles
  // it, so from 1024 the sizes run 2048, 4096 and so on up to 16 MiB, fifteen tries in all.
  std::size_t size = sizeHint > 0 ? static_cast<std::size_t>(sizeHint) : 1024;
  constexpr std::size_t kLimit = std::size_t{1} << 24;  // an entry larger than 16 MiB is a broken database
  while (size <= kLimit) {
    auto buffer = std::make_unique<char[]>(size);
    std::optional<std::string> name;
    const int result = lookup(buffer.get(), size, name);
    if (result == ERANGE) {
      size *= 2;
      continue;
    }
    // Any other error, or success without an entry (result 0 and name left empty), gives nullopt;
    // the name is a std::string copy, so it outlives the buffer.
    return result == 0 ? name : std::nullopt;
  }
  // Reached only after the 16 MiB buffer also reported ERANGE.
  return std::nullopt;
}

std::optional<std::string> UserName(uid_t uid) {
  return LookupWithGrowingBuffer(sysconf(_SC_GETPW_R_SIZE_MAX), [uid](char* buffer, std::size_t size,
                                                                       std::optional<std::string>& name) {
    passwd entry{};
    passwd* found = nullptr;
    const int result = getpwuid_r(uid, &entry, buffer, size, &found);
    // found stays null when no account has this uid, which getpwuid_r reports as success; name
    // then stays empty.
    if (result == 0 && found != nullptr && found->pw_name != nullptr) name = found->pw_name;
    return result;
  });
}

// Same scheme as UserName, over the group database with getgrgid_r and its own size hint.
std::optional<std::string> GroupName(gid_t gid) {
  return LookupWithGrowingBuffer(sysconf(_SC_GETGR_R_SIZE_MAX), [gid](char* buffer, std::size_t size,
                                                                       std::optional<std::string>& name) {
    group entry{};
    group* found = nullptr;
    const int result = getgrgid_r(gid, &entry, buffer, size, &found);
    if (result == 0 && found != nullptr && found->gr_name != nullptr) name = found->gr_name;
    return result;
  });
}

}  // namespace

// Samba's Unix SIDs are answered from the local account database; any SID that is not authority 22
// with exactly two sub-authorities goes to the built-in table.
std::optional<AccountName> LookupSid(const Sid& sid) {
  if (sid.Authority == 22 && sid.SubAuthorityCount == 2) {
    // The second sub-authority is the id: S-1-22-1-1000 gives uid 1000, named as a Unix User with
    // that account's login name.
    const std::uint32_t id = sid.SubAuthorities[1];
    if (sid.SubAuthorities[0] == 1) {
      // An unknown uid gives nullopt rather than a table lookup.
      if (auto name = UserName(static_cast<uid_t>(id))) return AccountName{"Unix User", std::move(*name)};
      return std::nullopt;
    }
    if (sid.SubAuthorities[0] == 2) {
      if (auto name = GroupName(static_cast<gid_t>(id))) return AccountName{"Unix Group", std::move(*name)};
      return std::nullopt;
    }
    // Any other first sub-authority under authority 22 has no name, and the table is not tried for
    // it.
    return std::nullopt;
  }
  return FromTable(sid);
}

}  // namespace zentorra::platform
