#include "spreadsheet/calc/Calculation.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <QDateTime>
#include <ixion/address.hpp>
#include <ixion/formula.hpp>
#include <ixion/formula_name_resolver.hpp>
#include <ixion/model_context.hpp>

#include "spreadsheet/calc/Evaluator.h"
#include "spreadsheet/model/Workbook.h"
#include "util/Tr.h"
#include "util/Utf.h"

namespace spreadsheet::calc {
namespace {

// Formulas that read formulas that wait for their turn nest no deeper than this (the library
// orders the calculation, so only a loop or a chain it could not see goes deep).
constexpr int kMaxNesting = 2000;

using Key = std::uint64_t;
Key KeyOf(std::int32_t sheet, std::int32_t row, std::int32_t column) {
    return (static_cast<Key>(sheet) << 40) | (static_cast<Key>(row) << 16) |
           static_cast<Key>(column);
}

std::string ColumnLetters(std::int32_t column) {
    std::string out;
    for (; column > 0; column = (column - 1) / 26)
        out.insert(out.begin(), static_cast<char>('A' + (column - 1) % 26));
    return out;
}

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A formula that calls a volatile function: the application calculates it at every open.
bool CallsVolatile(std::string_view text) {
    const std::string upper = UpperAscii(text);
    for (const char* name : {"TODAY", "NOW", "RAND", "RANDBETWEEN", "OFFSET", "INDIRECT"}) {
        for (std::size_t at = upper.find(name); at != std::string::npos;
             at = upper.find(name, at + 1)) {
            const std::size_t end = at + std::string_view(name).size();
            const bool wordStart =
                at == 0 || !(std::isalnum(static_cast<unsigned char>(upper[at - 1])) ||
                             upper[at - 1] == '_' || upper[at - 1] == '.');
            if (wordStart && end < upper.size() && upper[end] == '(')
                return true;
        }
    }
    return false;
}

// A formula's text with what its texts hold left out ("[h]" in TEXT's code is no reference).
std::string OutsideTexts(std::string_view formula) {
    std::string out;
    bool inText = false;
    for (const char c : formula) {
        if (c == '"')
            inText = !inText;
        else if (!inText)
            out += c;
    }
    return out;
}

struct FormulaEntry {
    std::int32_t sheet = 0;
    CellRef at;
    std::string text;
    std::unique_ptr<FormulaNode> tree;
    std::string unreadable;  // why the formula cannot be calculated at all
};

class State final : public CalculationState, public CellSource {
  public:
    explicit State(Workbook& book) : book_(book) {}

    void Build() {
        const CellLimits limits = book_.codec().limits();
        maxRows_ = limits.rows;
        maxColumns_ = limits.columns;
        context_ = std::make_unique<ixion::model_context>(ixion::rc_size_t(maxRows_, maxColumns_));
        for (int s = 0; s < book_.worksheetCount(); ++s)
            context_->append_sheet(util::Utf16ToUtf8(book_.worksheet(s).name()));
        resolver_ = ixion::formula_name_resolver::get(ixion::formula_name_resolver_t::excel_a1,
                                                      context_.get());
        WorkbookFormulas& formulas = *book_.formulas();
        for (const DefinedName& name : formulas.names) {
            const ixion::abs_address_t origin(std::max(name.sheet, 0), 0, 0);
            const std::pair<std::string, std::int32_t> key{UpperAscii(name.name), name.sheet};
            if (CallsVolatile(name.text))
                volatileNames_.insert(key);
            if (!name.translated) {
                uncalculableNames_[key] =
                    util::Tr("calculation", "the name %1 cannot be calculated").Arg(name.name);
                continue;
            }
            try {
                auto tokens = ixion::parse_formula_string(*context_, origin, *resolver_,
                                                          LibraryFormulaText(name.text));
                auto tree = BuildFormulaTree(*context_, tokens, origin, maxRows_, maxColumns_);
                if (name.sheet >= 0)
                    context_->set_named_expression(name.sheet, name.name, std::move(tokens));
                else
                    context_->set_named_expression(name.name, std::move(tokens));
                names_[key] = std::move(tree);
            } catch (const std::exception&) {
                // A name that cannot be read gives #NAME? where it is used.
            } catch (const CannotCalculate& e) {
                uncalculableNames_[key] = e.reason;
            }
        }
        for (const FormulaText& f : formulas.cells)
            Add(f);
    }

    // Calculates the formulas `seeds` and those that depend on them or on `written`.
    void Calculate(const std::vector<Key>& seeds,
                   const std::vector<WorkbookFormulas::WrittenBlock>& written) {
        ixion::abs_range_set_t modified, dirty;
        for (const auto& block : written) {
            if (!entries_.empty() || !failures_.empty()) {
                const Worksheet& sheet = book_.worksheet(block.sheet);
                for (std::int32_t r = block.first.row; r <= block.last.row; ++r) {
                    for (std::int32_t c = block.first.column; c <= block.last.column; ++c) {
                        const Key key = KeyOf(block.sheet, r, c);
                        failures_.erase(key);
                        const auto it = entries_.find(key);
                        const Cell* cell = it != entries_.end() ? sheet.Find(r, c) : nullptr;
                        if (it != entries_.end() && (!cell || !cell->formula))
                            Remove(it);
                    }
                }
            }
            ixion::abs_range_t range(block.sheet, block.first.row - 1, block.first.column - 1);
            range.last.row = block.last.row - 1;
            range.last.column = block.last.column - 1;
            modified.insert(range);
        }
        std::vector<Key> all = seeds;
        if (!written.empty()) {
            // OFFSET and INDIRECT read cells their references do not name, so every formula
            // with a volatile function is calculated again after any write, as in the
            // application.
            for (const Key key : volatile_)
                if (entries_.count(key))
                    all.push_back(key);
        }
        for (const Key key : all) {
            const FormulaEntry& e = *entries_.at(key);
            const ixion::abs_range_t at(e.sheet, e.at.row - 1, e.at.column - 1);
            modified.insert(at);
            dirty.insert(at);
        }
        const std::vector<ixion::abs_range_t> order =
            ixion::query_and_sort_dirty_cells(*context_, modified, &dirty);
        for (const ixion::abs_range_t& range : order)
            for (ixion::row_t r = range.first.row; r <= range.last.row; ++r)
                for (ixion::col_t c = range.first.column; c <= range.last.column; ++c)
                    if (entries_.count(KeyOf(range.first.sheet, r + 1, c + 1)))
                        pending_.insert(KeyOf(range.first.sheet, r + 1, c + 1));
        for (const ixion::abs_range_t& range : order)
            for (ixion::row_t r = range.first.row; r <= range.last.row; ++r)
                for (ixion::col_t c = range.first.column; c <= range.last.column; ++c)
                    Compute(KeyOf(range.first.sheet, r + 1, c + 1));
        pending_.clear();
    }

    std::vector<Key> LoadSeeds() const {
        const WorkbookFormulas& formulas = *book_.formulas();
        std::vector<Key> seeds;
        for (const FormulaText& f : formulas.cells) {
            const Cell* cell = book_.worksheet(f.sheet).Find(f.at.row, f.at.column);
            if (!cell || !cell->formula)
                continue;
            const Key key = KeyOf(f.sheet, f.at.row, f.at.column);
            if (formulas.calculateOnLoad || f.calculateOnOpen || cell->type == CellType::Empty ||
                volatile_.count(key))
                seeds.push_back(key);
        }
        return seeds;
    }

    const std::string* Failure(Key key) const {
        const auto it = failures_.find(key);
        return it == failures_.end() ? nullptr : &it->second.message;
    }

    // CellSource
    Value CellAt(std::int32_t sheet, std::int32_t row, std::int32_t column) override {
        const Key key = KeyOf(sheet, row, column);
        if (pending_.count(key))
            Compute(key);
        if (const auto it = failures_.find(key); it != failures_.end())
            throw CannotCalculate{
                util::Tr("calculation", "it reads %1, which cannot be calculated: %2")
                    .Arg(ColumnLetters(column) + std::to_string(row))
                    .Arg(it->second.root),
                it->second.root};
        return ValueOf(book_.worksheet(sheet).Find(row, column));
    }

    void ForEachCellIn(
        const Area& area,
        const std::function<void(std::int32_t, std::int32_t, const Value&)>& f) override {
        const Worksheet& sheet = book_.worksheet(area.sheet);
        std::vector<std::pair<std::int32_t, std::int32_t>> places;
        sheet.ForEachRowFrom(area.firstRow, [&](std::int32_t row, Worksheet::RowCells cells) {
            if (row > area.lastRow)
                return;
            auto it = std::lower_bound(
                cells.begin(), cells.end(), area.firstColumn,
                [](const Worksheet::Entry& e, std::int32_t c) { return e.column < c; });
            for (; it != cells.end() && it->column <= area.lastColumn; ++it)
                places.emplace_back(row, it->column);
        });
        // Calculating a waiting formula may look rows up again, so the places are taken first.
        for (const auto& [row, column] : places) {
            const Value v = CellAt(area.sheet, row, column);
            if (v.kind != Value::Kind::Empty)
                f(row, column, v);
        }
    }

    const FormulaNode* NameTree(std::string_view name, std::int32_t sheet) override {
        const std::string upper = UpperAscii(name);
        for (const std::int32_t scope : {sheet, -1}) {
            if (const auto it = names_.find({upper, scope}); it != names_.end())
                return it->second.get();
            if (const auto it = uncalculableNames_.find({upper, scope});
                it != uncalculableNames_.end())
                throw CannotCalculate{it->second};
        }
        return nullptr;
    }
    std::optional<Area> AreaOfText(std::string_view text, bool a1, std::int32_t sheet,
                                   std::int32_t row, std::int32_t column) override {
        if (!a1 && !r1c1Resolver_)
            r1c1Resolver_ = ixion::formula_name_resolver::get(
                ixion::formula_name_resolver_t::excel_r1c1, context_.get());
        const ixion::abs_address_t pos(sheet, row - 1, column - 1);
        ixion::formula_name_t name;
        try {
            name = (a1 ? resolver_ : r1c1Resolver_)->resolve(text, pos);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        ixion::abs_range_t range;
        if (name.type == ixion::formula_name_t::cell_reference) {
            range.first = range.last = std::get<ixion::address_t>(name.value).to_abs(pos);
        } else if (name.type == ixion::formula_name_t::range_reference) {
            range = std::get<ixion::range_t>(name.value).to_abs(pos);
        } else if (name.type == ixion::formula_name_t::named_expression) {
            const FormulaNode* tree = NameTree(text, sheet);
            if (tree && tree->kind == FormulaNode::Kind::Reference)
                return tree->area;
            return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (range.first.sheet < 0 ||
            static_cast<std::size_t>(range.first.sheet) >= context_->get_sheet_count() ||
            range.first.sheet != range.last.sheet)
            return std::nullopt;
        Area area;
        area.sheet = range.first.sheet;
        area.firstRow = range.first.row == ixion::row_unset ? 1 : range.first.row + 1;
        area.lastRow = range.last.row == ixion::row_unset ? maxRows_ : range.last.row + 1;
        area.firstColumn = range.first.column == ixion::column_unset ? 1 : range.first.column + 1;
        area.lastColumn =
            range.last.column == ixion::column_unset ? maxColumns_ : range.last.column + 1;
        if (area.firstRow > area.lastRow)
            std::swap(area.firstRow, area.lastRow);
        if (area.firstColumn > area.lastColumn)
            std::swap(area.firstColumn, area.lastColumn);
        if (area.firstRow < 1 || area.lastRow > maxRows_ || area.firstColumn < 1 ||
            area.lastColumn > maxColumns_)
            return std::nullopt;
        return area;
    }
    std::int32_t maxRows() const override { return maxRows_; }
    std::int32_t maxColumns() const override { return maxColumns_; }
    bool date1904() const override { return book_.date1904(); }
    double Now() const override {
        // Local wall-clock time, as the application shows it.
        const QDateTime now = QDateTime::currentDateTime();
        return double(QDate(1899, 12, 30).daysTo(now.date())) +
               now.time().msecsSinceStartOfDay() / 86400000.0;
    }

  private:
    void Add(const FormulaText& f) {
        const Key key = KeyOf(f.sheet, f.at.row, f.at.column);
        auto entry = std::make_unique<FormulaEntry>();
        entry->sheet = f.sheet;
        entry->at = f.at;
        entry->text = f.text;
        const ixion::abs_address_t pos(f.sheet, f.at.row - 1, f.at.column - 1);
        try {
            // The evaluator gives one value where an array formula works element by element:
            // its stored results stand.
            if (f.array)
                throw CannotCalculate{util::Tr("calculation", "array formulas are not calculated")};
            if (OutsideTexts(f.text).find('[') != std::string::npos)
                throw CannotCalculate{
                    util::Tr("calculation", "it refers to another workbook or a table")};
            ixion::formula_tokens_t tokens =
                ixion::parse_formula_string(*context_, pos, *resolver_, LibraryFormulaText(f.text));
            entry->tree = BuildFormulaTree(*context_, tokens, pos, maxRows_, maxColumns_);
            if (CallsVolatile(f.text) || UsesVolatileName(*entry->tree, f.sheet))
                volatile_.insert(key);
            context_->set_formula_cell(pos, std::move(tokens));
            ixion::register_formula_cell(*context_, pos);
        } catch (const CannotCalculate& e) {
            entry->unreadable = e.reason;
        } catch (const std::exception&) {
            entry->unreadable = util::Tr("calculation", "the formula cannot be read");
        }
        entries_[key] = std::move(entry);
    }

    bool UsesVolatileName(const FormulaNode& node, std::int32_t sheet) const {
        if (node.kind == FormulaNode::Kind::Name) {
            const std::string upper = UpperAscii(node.name);
            return volatileNames_.count({upper, sheet}) || volatileNames_.count({upper, -1});
        }
        for (const auto& child : node.children)
            if (UsesVolatileName(*child, sheet))
                return true;
        return false;
    }

    // A formula overwritten by a value. The library keeps its registration (it cannot take
    // back one that reads a whole column), so the cell may still come up as dirty: with no
    // entry, it is passed over.
    void Remove(std::unordered_map<Key, std::unique_ptr<FormulaEntry>>::iterator it) {
        entries_.erase(it);
    }

    Value ValueOf(const Cell* cell) const {
        if (!cell)
            return {};
        switch (cell->type) {
            case CellType::Number:
                return Value::Num(cell->number);
            case CellType::Boolean:
                return Value::Bool(cell->payload != 0);
            case CellType::Error:
                return Value::Err(static_cast<CellError>(cell->payload));
            case CellType::Text:
                return Value::Str(cell->payload < book_.strings().size()
                                      ? std::u16string(book_.strings().at(cell->payload))
                                      : std::u16string());
            case CellType::Empty:
                break;
        }
        return {};
    }

    void Compute(Key key) {
        if (!pending_.count(key))
            return;
        const auto found = entries_.find(key);
        if (found == entries_.end()) {
            pending_.erase(key);
            return;
        }
        FormulaEntry& e = *found->second;
        if (inProgress_.count(key))
            throw CannotCalculate{
                util::Tr("calculation", "it refers to itself (a circular reference)")};
        if (inProgress_.size() >= kMaxNesting)
            throw CannotCalculate{util::Tr("calculation", "formulas nest too deeply")};
        inProgress_.insert(key);
        Cell* cell = book_.worksheet(e.sheet).FindForUpdate(e.at.row, e.at.column);
        try {
            if (!e.unreadable.empty())
                throw CannotCalculate{e.unreadable};
            Evaluator evaluator(*this, e.sheet, e.at.row, e.at.column);
            const Value v = evaluator.Result(*e.tree);
            if (cell) {
                Store(*cell, v);
                book_.worksheet(e.sheet).setRecalculated();
            }
            failures_.erase(key);
        } catch (const CannotCalculate& reason) {
            // The stored result stands where the file has one, as the application would show it.
            if (!cell || cell->type == CellType::Empty) {
                const Worksheet& sheet = book_.worksheet(e.sheet);
                failures_[key].root = reason.root.empty() ? reason.reason : reason.root;
                failures_[key].message =
                    util::Tr("calculation",
                             "cannot calculate the formula =%1 in cell %2 of the worksheet "
                             "\"%3\": %4")
                        .Arg(e.text)
                        .Arg(ColumnLetters(e.at.column) + std::to_string(e.at.row))
                        .Arg(util::Utf16ToUtf8(sheet.name()))
                        .Arg(reason.reason);
            }
        }
        inProgress_.erase(key);
        pending_.erase(key);
    }

    void Store(Cell& cell, const Value& v) {
        cell.recalculated = true;
        cell.number = 0;
        cell.payload = 0;
        switch (v.kind) {
            case Value::Kind::Number:
                cell.type = CellType::Number;
                cell.number = v.number;
                break;
            case Value::Kind::Boolean:
                cell.type = CellType::Boolean;
                cell.payload = v.number != 0 ? 1 : 0;
                break;
            case Value::Kind::Text:
                cell.type = CellType::Text;
                cell.payload = book_.strings().Intern(v.text);
                break;
            case Value::Kind::Error:
                cell.type = CellType::Error;
                cell.payload = static_cast<std::uint32_t>(v.error);
                break;
            default:
                cell.type = CellType::Number;
                break;
        }
    }

    Workbook& book_;
    std::int32_t maxRows_ = 0, maxColumns_ = 0;
    std::unique_ptr<ixion::model_context> context_;
    std::unique_ptr<ixion::formula_name_resolver> resolver_, r1c1Resolver_;
    std::unordered_map<Key, std::unique_ptr<FormulaEntry>> entries_;
    struct NameKeyHash {
        std::size_t operator()(const std::pair<std::string, std::int32_t>& k) const {
            return std::hash<std::string>{}(k.first) ^ static_cast<std::size_t>(k.second);
        }
    };
    std::unordered_map<std::pair<std::string, std::int32_t>, std::unique_ptr<FormulaNode>,
                       NameKeyHash>
        names_;
    // Names defined with what the engine does not calculate: formulas that use them keep their
    // stored results.
    std::unordered_map<std::pair<std::string, std::int32_t>, std::string, NameKeyHash>
        uncalculableNames_;
    // Names defined with a volatile function, and the formulas that call one or use such a
    // name: calculated at every open and after every write.
    std::unordered_set<std::pair<std::string, std::int32_t>, NameKeyHash> volatileNames_;
    std::unordered_set<Key> volatile_;
    std::unordered_set<Key> pending_, inProgress_;
    struct FailedCell {
        std::string message;  // the whole sentence, naming the cell and its formula
        std::string root;     // what is missing, from the first formula that lacked it
    };
    std::unordered_map<Key, FailedCell> failures_;
};

}  // namespace

void UpdateFormulas(Workbook& book) {
    WorkbookFormulas* formulas = book.formulas();
    if (!formulas || (formulas->loadCalculated && formulas->writtenSinceCalculation.empty()))
        return;
    const bool opening = !formulas->loadCalculated;
    formulas->loadCalculated = true;
    if (opening && formulas->writtenSinceCalculation.empty()) {
        // What the opening asks for is known from the model alone: a workbook whose stored
        // results stand and that nobody wrote into costs no calculation at all.
        const bool any =
            std::any_of(formulas->cells.begin(), formulas->cells.end(),
                        [&](const FormulaText& f) {
                            const Cell* cell = book.worksheet(f.sheet).Find(f.at.row, f.at.column);
                            return cell && cell->formula &&
                                   (formulas->calculateOnLoad || f.calculateOnOpen ||
                                    cell->type == CellType::Empty || CallsVolatile(f.text));
                        }) ||
            std::any_of(formulas->names.begin(), formulas->names.end(),
                        [](const DefinedName& n) { return CallsVolatile(n.text); });
        if (!any)
            return;
    }
    const auto written = std::move(formulas->writtenSinceCalculation);
    formulas->writtenSinceCalculation.clear();
    try {
        auto* state = static_cast<State*>(formulas->state.get());
        if (!state) {
            auto fresh = std::make_unique<State>(book);
            fresh->Build();
            state = fresh.get();
            formulas->state = std::move(fresh);
        }
        state->Calculate(opening ? state->LoadSeeds() : std::vector<Key>(), written);
    } catch (const std::exception& e) {
        throw SpreadsheetError(util::Tr("calculation", "%1: the formulas cannot be calculated: %2")
                                   .Arg(book.path())
                                   .Arg(e.what()));
    }
}

const std::string* FailureAt(const Workbook& book, std::int32_t sheet, CellRef at) {
    const WorkbookFormulas* formulas = book.formulas();
    if (!formulas || !formulas->state)
        return nullptr;
    return static_cast<const State*>(formulas->state.get())
        ->Failure(KeyOf(sheet, at.row, at.column));
}

void NoteWritten(Workbook& book, std::int32_t sheet, CellRef at) {
    WorkbookFormulas* formulas = book.formulas();
    if (!formulas)
        return;
    auto& blocks = formulas->writtenSinceCalculation;
    if (!blocks.empty()) {
        WorkbookFormulas::WrittenBlock& last = blocks.back();
        if (last.sheet == sheet) {
            // The next cell of the block's last row, while the block is one row.
            if (last.first.row == last.last.row && at.row == last.last.row &&
                at.column == last.last.column + 1) {
                last.last.column = at.column;
                return;
            }
            // The first cell of a row below a block of whole rows of the same columns.
            if (at.row == last.last.row + 1 && at.column == last.first.column &&
                last.first.column == last.last.column) {
                last.last.row = at.row;
                return;
            }
            if (blocks.size() >= 2) {
                // A row that repeats the columns of the block above it: the two join.
                WorkbookFormulas::WrittenBlock& above = blocks[blocks.size() - 2];
                if (above.sheet == sheet && last.first.row == last.last.row &&
                    last.first.row == above.last.row + 1 &&
                    last.first.column == above.first.column &&
                    last.last.column == above.last.column) {
                    above.last.row = last.last.row;
                    blocks.pop_back();
                    NoteWritten(book, sheet, at);
                    return;
                }
            }
        }
    }
    blocks.push_back({sheet, at, at});
}

}  // namespace spreadsheet::calc
