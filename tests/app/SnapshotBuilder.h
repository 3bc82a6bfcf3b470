#pragma once
// Small hand-made snapshots for the view-model tests.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TreeScan.h"
#include "Models/AclNode.h"
#include "Models/NodeStatus.h"
#include "SnapshotTestSupport.h"
#include "app/ViewModels/FlatDiffItemViewModel.h"

namespace zentorra::app::testing {

inline AclNodePtr MakeRoot(const std::string& name = "root") {
  auto root = std::make_shared<AclNode>();
  root->Name = name;
  root->RelativePath = ".";
  root->IsDirectory = true;
  return root;
}

// Adds a child with the relative path the scan would give it.
inline AclNode& AddChild(AclNode& parent, const std::string& name, bool isDirectory, std::int64_t size = 0) {
  auto child = std::make_unique<AclNode>();
  child->Name = name;
  child->RelativePath = parent.RelativePath == "." ? name : parent.RelativePath + "\\" + name;
  child->IsDirectory = isDirectory;
  child->Size = size;
  AclNode& ref = *child;
  parent.Children.push_back(std::move(child));
  return ref;
}

// A rule from its texts (a null pointer leaves Sid or RawRights absent).
inline AclRule Rule(const char* identity, const char* rights, const char* sid = nullptr,
                    const char* rawRights = nullptr) {
  return zentorra::testing::MakeRule(identity, rights, sid, rawRights);
}

inline RuleList Rules(std::initializer_list<AclRule> rules) {
  return std::make_shared<const std::vector<AclRule>>(rules);
}

// A tree of `folders` folders of `files` files each, every item with the same rules, totalled.
inline AclNodePtr MakeWideSnapshot(int folders, int files, const RuleList& rules) {
  AclNodePtr root = MakeRoot();
  root->Rules = rules;
  for (int f = 0; f < folders; ++f) {
    AclNode& folder = AddChild(*root, "d" + std::to_string(f), true);
    folder.Rules = rules;
    for (int i = 0; i < files; ++i) AddChild(folder, "f" + std::to_string(i), false).Rules = rules;
  }
  CalculateTotals(*root, {});
  return root;
}

// A wide source, a destination whose every rule differs from it and one whose every rule matches:
// the two comparisons' results tell apart wherever a file is read mid-way.
struct WideTrees {
  AclNodePtr Source, Differing, Matching;
};
inline WideTrees MakeWideTrees() {
  const RuleList readOnly = Rules({Rule("BUILTIN\\Users", "ReadAndExecute, Synchronize")});
  const RuleList fullControl = Rules({Rule("BUILTIN\\Users", "FullControl")});
  constexpr int kFolders = 100, kFiles = 1000;  // large enough that two pool tasks really overlap
  return {MakeWideSnapshot(kFolders, kFiles, readOnly), MakeWideSnapshot(kFolders, kFiles, fullControl),
          MakeWideSnapshot(kFolders, kFiles, readOnly)};
}

// A difference row of a file whose rights differ, at "/data/" + its relative path.
inline FlatDiffItemViewModelPtr MismatchRow(const std::string& relativePath) {
  auto row = std::make_shared<FlatDiffItemViewModel>();
  row->SetRelativePath(relativePath);
  row->SetAbsolutePath("/data/" + relativePath);
  row->SetStatusIcon(InternedString::Intern("\u274C"));
  row->SetStatusColor(InternedString::Intern("Red"));
  row->SetDiffDetail(InternedString::Intern("Rights Mismatch"));
  row->SetPathTargetBadge(InternedString::Intern("Dest"));
  return row;
}

}  // namespace zentorra::app::testing
