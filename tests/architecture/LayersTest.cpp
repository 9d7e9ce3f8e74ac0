// The layers as docs/architecture.md draws them, checked against the code: every include of
// every source file must be an edge of the table "What may include what", and a header of
// another library must come from a library the includer links.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/architecture/LayerRules.h"

namespace {

namespace fs = std::filesystem;
using architecture::IncludeOf;
using architecture::LayerTable;
using architecture::TargetMap;

const fs::path kRoot = EXCELMERGE_SOURCE_DIR;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every source file of the project, relative to its root: build trees and hidden folders left
// out.
std::vector<std::string> SourceFiles() {
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(kRoot); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() &&
            (name.starts_with(".") || fs::exists(it->path() / "CMakeCache.txt"))) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && architecture::IsSourceFile(name))
            files.push_back(fs::relative(it->path(), kRoot).generic_string());
    }
    return files;
}

const LayerTable& Table() {
    static const LayerTable table =
        LayerTable::FromArchitectureDoc(ReadText(kRoot / "docs/architecture.md"));
    return table;
}

TEST(Layers, TheArchitectureTableIsReadAndEveryRowNamesSomething) {
    ASSERT_GT(Table().rows().size(), 10u) << "no table under \"What may include what\"";
    for (const std::string& row : Table().rows())
        EXPECT_TRUE(fs::exists(kRoot / row)) << "the row " << row << " names nothing";
    for (const auto& [row, allowed] : Table().allowed())
        for (const std::string& entry : allowed)
            EXPECT_TRUE(entry == "*" || fs::exists(kRoot / entry))
                << "the row " << row << " allows " << entry << ", which is nothing";
}

TEST(Layers, EveryIncludeIsAnEdgeTheTableAllows) {
    const std::vector<std::string> files = SourceFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        const std::optional<std::string> row = Table().RowOf(file);
        if (!row) {
            ADD_FAILURE() << file << " lies in a folder that has no row in docs/architecture.md";
            continue;
        }
        for (const IncludeOf& include : architecture::QuotedIncludes(ReadText(kRoot / file))) {
            if (architecture::IsGenerated(include.path))
                continue;
            if (!fs::exists(kRoot / include.path)) {
                ADD_FAILURE() << file << ":" << include.line << " includes \"" << include.path
                              << "\", which is not spelled from the project's root";
                continue;
            }
            EXPECT_TRUE(Table().Allows(file, include.path))
                << file << ":" << include.line << " includes " << include.path << ": the row "
                << *row << " of docs/architecture.md does not allow "
                << Table().RowOf(include.path).value_or("(no row)");
        }
    }
}

TEST(Layers, EveryLibraryLinksTheLibrariesWhoseHeadersItIncludes) {
    const fs::path mapFile = fs::path(EXCELMERGE_BINARY_DIR) / "architecture/targets.txt";
    ASSERT_TRUE(fs::exists(mapFile)) << mapFile << " is written by the configure step";
    const TargetMap targets = TargetMap::Parse(ReadText(mapFile));
    ASSERT_TRUE(targets.Owner("merge/MergeJob.cpp").has_value());
    for (const std::string& file : SourceFiles()) {
        const std::optional<std::string> owner = targets.Owner(file);
        if (!owner)
            continue;  // tests, benchmarks and the fuzz target are not parts of the program
        for (const IncludeOf& include : architecture::QuotedIncludes(ReadText(kRoot / file))) {
            const std::optional<std::string> library = targets.Owner(include.path);
            if (!library || *library == *owner)
                continue;
            EXPECT_TRUE(targets.Reaches(*owner, *library))
                << file << ":" << include.line << " (" << *owner << ") includes "
                << include.path << " of " << *library << ", which " << *owner
                << " does not link";
        }
    }
}

// The rules themselves, on a small table, so that a fault in reading it cannot pass every file.
TEST(LayerRules, ReadsTheTableAndAppliesItsRows) {
    const LayerTable table = LayerTable::FromArchitectureDoc(R"(
## Libraries

| library | folder |
|---|---|
| `x` | `nothing/` |

## What may include what

| folder or file | may include |
|---|---|
| `util/` | - |
| `util/gui/` | `util/` |
| `engine/core/` | `util/` |
| `engine/List.h` | - |
| `app/` | `engine/List.h`, `util/` |
| `app/main.cpp` | `engine/`, `util/Env.h` |
| `tests/` | * |

## The next section
| `late/` | `util/` |
)");
    EXPECT_EQ(table.rows().size(), 7u);
    EXPECT_EQ(table.RowOf("util/gui/Box.cpp"), "util/gui/");
    EXPECT_EQ(table.RowOf("engine/List.h"), "engine/List.h");
    EXPECT_EQ(table.RowOf("late/x.h"), std::nullopt);
    EXPECT_EQ(table.RowOf("utility/x.h"), std::nullopt);
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"util/Env.cpp", "util/Env.h", true},           // its own row
        {"util/Env.cpp", "util/gui/Box.h", false},      // a row below is not the row itself
        {"util/gui/Box.cpp", "util/Env.h", true},       //
        {"engine/core/Cell.cpp", "util/Env.h", true},   //
        {"util/Env.cpp", "engine/core/Cell.h", false},  // upwards
        {"app/Window.cpp", "engine/List.h", true},      // one file of a folder
        {"app/Window.cpp", "engine/core/Cell.h", false},  // but not the rest of it
        {"app/main.cpp", "engine/core/Cell.h", true},   // an entry without a row: all below
        {"app/main.cpp", "engine/List.h", true},        //
        {"app/main.cpp", "util/Env.h", true},           // a file of a row
        {"app/main.cpp", "util/Tr.h", false},           // but not the rest of that row
        {"app/main.cpp", "app/Window.h", false},        // a file row is its own row
        {"tests/AnyTest.cpp", "app/Window.h", true},    // *
        {"engine/List.h", "util/Env.h", false},         // "-": nothing but itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.Allows(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

TEST(LayerRules, FindsQuotedIncludesOutsideComments) {
    const std::vector<IncludeOf> includes = architecture::QuotedIncludes(
        "#include \"a/b.h\"\n"
        "  #  include \"c/d.h\" // why\n"
        "#include <vector>\n"
        "// #include \"commented/out.h\"\n"
        "/* #include \"in/block.h\"\n"
        "#include \"still/block.h\" */\n"
        "#include \"e/f.h\"\n");
    std::vector<std::string> paths;
    for (const IncludeOf& i : includes)
        paths.push_back(i.path + "@" + std::to_string(i.line));
    EXPECT_EQ(paths, (std::vector<std::string>{"a/b.h@1", "c/d.h@2", "e/f.h@7"}));
}

TEST(LayerRules, LinksReachThroughPublicDependenciesOnly) {
    const TargetMap targets = TargetMap::Parse(
        "top\tEXECUTABLE\tmid,hidden\t\tapp/main.cpp\n"
        "mid\tSTATIC_LIBRARY\tlow,secret\tlow\tmid/M.cpp,mid/M.h\n"
        "low\tSTATIC_LIBRARY\t\t\tlow/L.cpp\n"
        "secret\tSTATIC_LIBRARY\t\t\tsecret/S.cpp\n"
        "hidden\tINTERFACE_LIBRARY\t\t\thidden/H.h\n");
    EXPECT_EQ(targets.Owner("mid/M.h"), "mid");
    EXPECT_EQ(targets.Owner("mid/Other.h"), "mid");  // a header beside a library's files
    EXPECT_EQ(targets.Owner("model/Cell.h"), std::nullopt);
    EXPECT_EQ(targets.Owner("app/Window.h"), std::nullopt);  // a program owns its own files
    EXPECT_EQ(targets.Owner("hidden/Other.h"), std::nullopt);  // a header-only one too
    EXPECT_TRUE(targets.Reaches("top", "mid"));
    EXPECT_TRUE(targets.Reaches("top", "low"));      // passed on by mid
    EXPECT_FALSE(targets.Reaches("top", "secret"));  // mid links it privately
    EXPECT_TRUE(targets.Reaches("top", "hidden"));
    EXPECT_FALSE(targets.Reaches("low", "mid"));
}

}  // namespace
