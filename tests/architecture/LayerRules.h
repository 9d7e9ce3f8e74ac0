#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Reading the layer table of docs/architecture.md, the includes of a source file and the
// libraries the configure step writes, for the layer test.
namespace architecture {

bool IsSourceFile(std::string_view name);
// moc's and uic's output, which exists only in the build tree.
bool IsGenerated(std::string_view include);

struct IncludeOf {
    std::string path;
    int line = 0;
};
// Every #include "..." of a file, in order; those inside comments are left out.
std::vector<IncludeOf> QuotedIncludes(std::string_view text);

// The table under "## What may include what": each row a folder (ending in '/') or a file, and
// what its files may include: "-" nothing else, "*" everything, or a list of rows and folders.
class LayerTable {
  public:
    static LayerTable FromArchitectureDoc(std::string_view markdown);

    // The longest row that begins the path, or nothing.
    std::optional<std::string> RowOf(std::string_view path) const;
    // Whether a file may include another: both in one row, the other's row among the allowed
    // entries, or an allowed entry without a row of its own that names the file or a folder
    // above it.
    bool Allows(std::string_view from, std::string_view to) const;

    const std::vector<std::string>& rows() const { return rows_; }
    const std::map<std::string, std::vector<std::string>>& allowed() const { return allowed_; }

  private:
    std::vector<std::string> rows_;
    std::map<std::string, std::vector<std::string>> allowed_;
};

// The libraries and programs as the configure step wrote them: name, the libraries linked,
// those passed on to users, and the files each is built from.
class TargetMap {
  public:
    static TargetMap Parse(std::string_view text);

    // The target a file belongs to: the one that lists it, else the one compiled library with
    // a source file in the same folder; nothing for a file of no target or of a folder that
    // several libraries share.
    std::optional<std::string> Owner(std::string_view file) const;
    // Whether `from` links `to`, directly or through a library that passes it on.
    bool Reaches(const std::string& from, const std::string& to) const;

  private:
    struct Target {
        std::vector<std::string> direct;
        std::vector<std::string> passedOn;
    };
    std::map<std::string, Target> targets_;
    std::map<std::string, std::string> ownerOfFile_;
    std::map<std::string, std::set<std::string>> ownersOfFolder_;
};

}  // namespace architecture
