#include "tests/architecture/LayerRules.h"

#include <algorithm>

namespace architecture {
namespace {

constexpr std::string_view kSection = "## What may include what";

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// The names between backquotes in a table cell, or "*" / "-" standing alone.
std::vector<std::string> Entries(std::string_view cell) {
    cell = Trim(cell);
    if (cell == "*" || cell == "-")
        return {std::string(cell)};
    std::vector<std::string> entries;
    std::size_t at = 0;
    while ((at = cell.find('`', at)) != std::string_view::npos) {
        const std::size_t end = cell.find('`', at + 1);
        if (end == std::string_view::npos)
            break;
        entries.emplace_back(cell.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return entries;
}

bool Begins(std::string_view row, std::string_view path) {
    return EndsWith(row, "/") ? path.starts_with(row) : path == row;
}

std::string FolderOf(std::string_view file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(file.substr(0, slash + 1));
}

}  // namespace

bool IsSourceFile(std::string_view name) {
    for (std::string_view ext : {".h", ".hpp", ".cpp", ".c", ".inc"})
        if (EndsWith(name, ext))
            return true;
    return false;
}

bool IsGenerated(std::string_view include) {
    return include.starts_with("moc_") || include.starts_with("ui_") || EndsWith(include, ".moc");
}

std::vector<IncludeOf> QuotedIncludes(std::string_view text) {
    std::vector<IncludeOf> out;
    bool inBlockComment = false;
    int number = 0;
    for (std::string_view line : Split(text, '\n')) {
        ++number;
        if (inBlockComment) {
            const std::size_t end = line.find("*/");
            if (end == std::string_view::npos)
                continue;
            inBlockComment = false;
            line = line.substr(end + 2);
        }
        std::string_view rest = Trim(line);
        if (rest.starts_with("/*") && rest.find("*/") == std::string_view::npos) {
            inBlockComment = true;
            continue;
        }
        if (!rest.starts_with("#"))
            continue;
        rest = Trim(rest.substr(1));
        if (!rest.starts_with("include"))
            continue;
        rest = Trim(rest.substr(7));
        if (!rest.starts_with("\""))
            continue;
        const std::size_t close = rest.find('"', 1);
        if (close != std::string_view::npos)
            out.push_back({std::string(rest.substr(1, close - 1)), number});
    }
    return out;
}

LayerTable LayerTable::FromArchitectureDoc(std::string_view markdown) {
    LayerTable table;
    const std::size_t section = markdown.find(kSection);
    if (section == std::string_view::npos)
        return table;
    std::string_view body = markdown.substr(section + kSection.size());
    if (const std::size_t next = body.find("\n## "); next != std::string_view::npos)
        body = body.substr(0, next);
    for (std::string_view line : Split(body, '\n')) {
        line = Trim(line);
        if (!line.starts_with("|"))
            continue;
        const std::vector<std::string_view> cells = Split(line, '|');
        // "| a | b |" splits into "", a, b, "".
        if (cells.size() < 4)
            continue;
        const std::vector<std::string> row = Entries(cells[1]);
        if (row.size() != 1 || row[0] == "*" || row[0] == "-")
            continue;  // the heading and the line under it
        table.rows_.push_back(row[0]);
        std::vector<std::string> allowed = Entries(cells[2]);
        if (allowed.size() == 1 && allowed[0] == "-")
            allowed.clear();
        table.allowed_[row[0]] = std::move(allowed);
    }
    return table;
}

std::optional<std::string> LayerTable::RowOf(std::string_view path) const {
    std::optional<std::string> best;
    for (const std::string& row : rows_)
        if (Begins(row, path) && (!best || row.size() > best->size()))
            best = row;
    return best;
}

bool LayerTable::Allows(std::string_view from, std::string_view to) const {
    const std::optional<std::string> fromRow = RowOf(from);
    const std::optional<std::string> toRow = RowOf(to);
    if (!fromRow || !toRow)
        return false;
    if (*fromRow == *toRow)
        return true;
    for (const std::string& entry : allowed_.at(*fromRow)) {
        if (entry == "*" || entry == *toRow)
            return true;
        // An entry without a row of its own: a file, or every file below a folder.
        const bool isRow = std::find(rows_.begin(), rows_.end(), entry) != rows_.end();
        if (!isRow && Begins(entry, to))
            return true;
    }
    return false;
}

TargetMap TargetMap::Parse(std::string_view text) {
    TargetMap map;
    const auto list = [](std::string_view cell) {
        std::vector<std::string> items;
        if (!cell.empty())
            for (std::string_view item : Split(cell, ','))
                items.emplace_back(item);
        return items;
    };
    for (std::string_view line : Split(text, '\n')) {
        const std::vector<std::string_view> fields = Split(line, '\t');
        if (fields.size() != 5)
            continue;
        const std::string name(fields[0]);
        const bool compiledLibrary = fields[1] == "STATIC_LIBRARY";
        map.targets_[name] = {list(fields[2]), list(fields[3])};
        for (const std::string& file : list(fields[4])) {
            map.ownerOfFile_[file] = name;
            if (compiledLibrary && !EndsWith(file, ".h"))
                map.ownersOfFolder_[FolderOf(file)].insert(name);
        }
    }
    return map;
}

std::optional<std::string> TargetMap::Owner(std::string_view file) const {
    if (auto it = ownerOfFile_.find(std::string(file)); it != ownerOfFile_.end())
        return it->second;
    const auto it = ownersOfFolder_.find(FolderOf(file));
    if (it == ownersOfFolder_.end() || it->second.size() != 1)
        return std::nullopt;
    return *it->second.begin();
}

bool TargetMap::Reaches(const std::string& from, const std::string& to) const {
    std::set<std::string> seen;
    const auto it = targets_.find(from);
    if (it == targets_.end())
        return false;
    std::vector<std::string> work = it->second.direct;
    while (!work.empty()) {
        const std::string name = work.back();
        work.pop_back();
        if (name == to)
            return true;
        if (!seen.insert(name).second)
            continue;
        if (const auto target = targets_.find(name); target != targets_.end())
            work.insert(work.end(), target->second.passedOn.begin(), target->second.passedOn.end());
    }
    return false;
}

}  // namespace architecture
