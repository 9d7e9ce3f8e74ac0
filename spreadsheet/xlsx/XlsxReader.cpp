#include "spreadsheet/xlsx/XlsxReader.h"

#include <limits>
#include <map>

#include "spreadsheet/xlsx/CellAddress.h"
#include "spreadsheet/xlsx/ContentTypesPart.h"
#include "spreadsheet/xlsx/FormulaShift.h"
#include "spreadsheet/xlsx/RelationshipsPart.h"
#include "spreadsheet/xlsx/SheetDataReader.h"
#include "spreadsheet/xlsx/StreamedSharedStrings.h"
#include "spreadsheet/xlsx/StreamedSheetRows.h"
#include "spreadsheet/xlsx/XmlPart.h"
#include "util/Tr.h"
#include "util/Utf.h"

namespace spreadsheet::xlsx {
namespace {

constexpr std::string_view kRootRelsPart = "_rels/.rels";
constexpr std::string_view kStrictPrefix = "http://purl.oclc.org/ooxml/";

struct Relationship {
    std::string id, kind, target;
};

class PackageReader {
  public:
    PackageReader(std::shared_ptr<zip::ZipPackage> package, Workbook& workbook,
                  std::uint64_t streamedPartBytes)
        : workbook_(workbook), streamedPartBytes_(streamedPartBytes) {
        doc_.package = std::move(package);
    }

    XlsxDocument Read() {
        if (!doc_.package->Has(kContentTypesPart)) {
            Fail("the package has no [Content_Types].xml: not an Office Open XML workbook");
        }
        FindWorkbookPart();
        ReadStyles();
        ReadSharedStrings();
        ReadWorkbook();
        StartStreamedSheets();
        // Names and the calculation setting matter only to a workbook that has formulas.
        if (!formulaCells_.empty()) {
            WorkbookFormulas& formulas = workbook_.MakeFormulas();
            formulas.cells = std::move(formulaCells_);
            formulas.names = std::move(names_);
            formulas.calculateOnLoad = fullCalcOnLoad_;
        }
        return std::move(doc_);
    }

  private:
    [[noreturn]] void Fail(const std::string& reason) const {
        throw SpreadsheetError(util::Tr("xlsx", "%1: %2").Arg(workbook_.path()).Arg(reason));
    }

    std::string Label(std::string_view part) const {
        return workbook_.path() + " (" + std::string(part) + ")";
    }

    std::unique_ptr<XmlPart> Parse(const std::string& part) const {
        return std::make_unique<XmlPart>(Label(part), doc_.package->Read(part), false);
    }

    std::unique_ptr<XmlPart> ParseRequired(const std::string& part, const char* what) const {
        if (!doc_.package->Has(part))
            Fail("the package has no " + std::string(what) + " (" + part + ")");
        return Parse(part);
    }

    std::vector<Relationship> ReadRelationships(const std::string& relsPart,
                                                const std::string& sourcePart) const {
        std::vector<Relationship> out;
        if (!doc_.package->Has(relsPart))
            return out;
        const auto xml = Parse(relsPart);
        for (pugi::xml_node r = xml->root().first_child(); r; r = r.next_sibling()) {
            if (r.type() != pugi::node_element || LocalName(r) != "Relationship")
                continue;
            if (std::string_view(Attribute(r, "TargetMode").value()) == "External")
                continue;
            out.push_back({Attribute(r, "Id").value(),
                           std::string(RelationshipKind(Attribute(r, "Type").value())),
                           ResolvePartName(sourcePart, Attribute(r, "Target").value())});
            if (std::string_view(Attribute(r, "Type").value()).substr(0, kStrictPrefix.size()) ==
                kStrictPrefix) {
                strictSeen_ = true;
            }
        }
        return out;
    }

    void FindWorkbookPart() {
        if (!doc_.package->Has(kRootRelsPart))
            Fail("the package has no _rels/.rels");
        for (const auto& rel : ReadRelationships(std::string(kRootRelsPart), ""))
            if (rel.kind == "officeDocument") {
                doc_.layout.workbookPart = rel.target;
                break;
            }
        if (doc_.layout.workbookPart.empty())
            Fail("the package names no workbook part");
        if (!doc_.package->Has(doc_.layout.workbookPart)) {
            Fail("the package has no workbook part (" + doc_.layout.workbookPart + ")");
        }
        doc_.layout.strict = strictSeen_;
        doc_.layout.workbookRelsPart = RelationshipsPartOf(doc_.layout.workbookPart);
        if (!doc_.package->Has(doc_.layout.workbookRelsPart)) {
            Fail("the package has no relationships for its workbook (" +
                 doc_.layout.workbookRelsPart + ")");
        }
        workbookRels_ = ReadRelationships(doc_.layout.workbookRelsPart, doc_.layout.workbookPart);
        for (const auto& rel : workbookRels_) {
            if (rel.kind == "styles")
                doc_.layout.stylesPart = rel.target;
            if (rel.kind == "sharedStrings")
                doc_.layout.sharedStringsPart = rel.target;
            if (rel.kind == "calcChain")
                doc_.layout.calcChainPart = rel.target;
        }
    }

    void ReadStyles() {
        const std::string& part = doc_.layout.stylesPart;
        if (part.empty())
            return;
        const auto xml = ParseRequired(part, "styles part");
        StyleTable& styles = doc_.styles;
        if (const auto numFmts = ChildElement(xml->root(), "numFmts")) {
            for (pugi::xml_node f = numFmts.first_child(); f; f = f.next_sibling()) {
                if (f.type() != pugi::node_element || LocalName(f) != "numFmt")
                    continue;
                const auto id = ParseIndex(Attribute(f, "numFmtId").value());
                if (!id)
                    xml->Fail("a number format without a valid numFmtId");
                styles.formats.Define(*id, util::Utf8ToUtf16(Attribute(f, "formatCode").value()));
            }
        }
        const auto cellXfs = ChildElement(xml->root(), "cellXfs");
        if (!cellXfs)
            return;
        styles.present = true;
        for (pugi::xml_node xf = cellXfs.first_child(); xf; xf = xf.next_sibling()) {
            if (xf.type() != pugi::node_element || LocalName(xf) != "xf")
                continue;
            const char* id = Attribute(xf, "numFmtId").value();
            const auto value = *id ? ParseIndex(id) : std::optional<std::uint32_t>(0);
            if (!value)
                xml->Fail("a cell style with an invalid numFmtId");
            styles.cellFormatIds.push_back(*value);
            const auto protection = ChildElement(xf, "protection");
            const pugi::xml_attribute locked = Attribute(protection, "locked");
            styles.cellUnlocked.push_back(locked && !IsTrue(locked.value()));
        }
    }

    void ReadSharedStrings() {
        const std::string& part = doc_.layout.sharedStringsPart;
        if (part.empty())
            return;
        if (!doc_.package->Has(part))
            Fail("the package has no shared strings part (" + part + ")");
        if (const auto declared = doc_.package->DeclaredSize(part);
            declared && *declared > streamedPartBytes_) {
            workbook_.strings().SetSupplier(std::make_unique<StreamedSharedStrings>(
                doc_.package, part, Label(part), doc_.sharedStrings));
            stringsStreamed_ = true;
            return;
        }
        const auto xml = ParseRequired(part, "shared strings part");
        auto& pool = workbook_.strings();
        auto& table = *doc_.sharedStrings;
        for (pugi::xml_node si = xml->root().first_child(); si; si = si.next_sibling()) {
            if (si.type() != pugi::node_element || LocalName(si) != "si")
                continue;
            bool plain = false;
            pool.Append(util::Utf8ToUtf16(RichText(si, &plain)));
            table.plain.push_back(plain);
        }
        table.count = static_cast<std::uint32_t>(table.plain.size());
    }

    void ReadWorkbook() {
        const auto xml = Parse(doc_.layout.workbookPart);
        const pugi::xml_node root = xml->root();
        if (const auto pr = ChildElement(root, "workbookPr")) {
            workbook_.setDate1904(IsTrue(Attribute(pr, "date1904").value()));
        }
        if (const auto calcPr = ChildElement(root, "calcPr"))
            fullCalcOnLoad_ = IsTrue(Attribute(calcPr, "fullCalcOnLoad").value());
        if (const auto names = ChildElement(root, "definedNames")) {
            for (pugi::xml_node n = names.first_child(); n; n = n.next_sibling()) {
                if (n.type() != pugi::node_element || LocalName(n) != "definedName")
                    continue;
                DefinedName name;
                name.name = Attribute(n, "name").value();
                if (const auto local = ParseIndex(Attribute(n, "localSheetId").value()))
                    name.sheet =
                        static_cast<std::int32_t>(std::min<std::uint32_t>(*local, kMaxColumns));
                name.text = StripFunctionPrefixes(n.child_value());
                names_.push_back(std::move(name));
            }
        }
        const auto sheets = ChildElement(root, "sheets");
        if (!sheets)
            xml->Fail("the workbook lists no sheets");
        for (pugi::xml_node s = sheets.first_child(); s; s = s.next_sibling()) {
            if (s.type() != pugi::node_element || LocalName(s) != "sheet")
                continue;
            const std::string relId = Attribute(s, "id").value();
            const Relationship* rel = nullptr;
            for (const auto& r : workbookRels_)
                if (r.id == relId)
                    rel = &r;
            // A sheet with no part behind it keeps its place: the others still open, and it
            // fails when it is used.
            if (rel && rel->kind != "worksheet")
                continue;  // chart sheets, dialog and macro sheets
            const bool missing = !rel || !doc_.package->Has(rel->target);
            const std::string_view state = Attribute(s, "state").value();
            const SheetVisibility visibility = state == "hidden"       ? SheetVisibility::Hidden
                                               : state == "veryHidden" ? SheetVisibility::VeryHidden
                                                                       : SheetVisibility::Visible;
            Worksheet& sheet =
                workbook_.AddWorksheet(util::Utf8ToUtf16(Attribute(s, "name").value()), visibility);
            SheetLayout layout;
            layout.sheet = &sheet;
            layout.sheetId = Attribute(s, "sheetId").value();
            if (missing) {
                layout.missing = true;
                sheet.setUnavailable(
                    rel ? util::Tr("xlsx", "the workbook names its part %1, which the file lacks")
                              .Arg(rel->target)
                        : util::Tr("xlsx", "the workbook names no part for it (relationship %1)")
                              .Arg(relId));
            } else {
                layout.partName = rel->target;
                ReadWorksheet(sheet, layout);
            }
            doc_.sheets.push_back(std::move(layout));
        }
    }

    CellReadingContext Context() const {
        // Entries of a table read as it is used are checked when they are read.
        return {&workbook_,
                stringsStreamed_ ? std::numeric_limits<std::uint32_t>::max()
                                 : doc_.sharedStrings->count,
                doc_.styles.present ? doc_.styles.cellFormatIds.size() : std::size_t{1}};
    }

    void ReadWorksheet(Worksheet& sheet, SheetLayout& layout) {
        const auto declared = doc_.package->DeclaredSize(layout.partName);
        if (declared && *declared > streamedPartBytes_) {
            streamed_.push_back({doc_.sheets.size(),
                                 std::make_unique<StreamedSheetRows>(doc_.package, layout.partName,
                                                                     Label(layout.partName),
                                                                     Context(), sheet, layout)});
            return;
        }
        const auto xml = ParseRequired(layout.partName, "worksheet part");
        const pugi::xml_node root = xml->root();
        SheetDataReader reader(Context(), sheet);
        reader.setLayout(&layout);
        reader.ReadColumns(root, layout);
        reader.ReadAfterCells(root);
        const auto sheetData = ChildElement(root, "sheetData");
        if (!sheetData)
            xml->Fail("the worksheet has no sheetData");
        sharedFormulas_.clear();
        reader.setFormulaReader([this](pugi::xml_node f, std::int32_t row, std::int32_t column) {
            ReadFormula(f, row, column);
        });
        reader.ReadRows(*xml, sheetData);
    }

    // The sheets read as they are used get their rows' styles' place once the list of sheets
    // is whole: the document moves into the codec, but the list's elements stay where they are.
    void StartStreamedSheets() {
        for (auto& [index, rows] : streamed_) {
            SheetLayout& layout = doc_.sheets[index];
            rows->setLayout(&layout);
            const_cast<Worksheet*>(layout.sheet)->SetRowSupplier(std::move(rows));
        }
        streamed_.clear();
    }

    // Functions newer than the file format carry a prefix in the file ("_xlfn.IFNA").
    static std::string StripFunctionPrefixes(std::string_view text) {
        std::string out;
        for (std::size_t i = 0; i < text.size();) {
            if (text.compare(i, 6, "_xlfn.") == 0 || text.compare(i, 6, "_xlws.") == 0) {
                i += 6;
                continue;
            }
            out += text[i++];
        }
        return out;
    }

    // The text of a cell's formula: its own, or its shared group's moved to the cell. A member
    // of a group whose formula cannot be moved keeps no text (its stored result stands).
    void ReadFormula(pugi::xml_node f, std::int32_t row, std::int32_t column) {
        const std::string_view kind = Attribute(f, "t").value();
        if (kind == "dataTable")
            return;
        std::string text = StripFunctionPrefixes(f.child_value());
        if (kind == "shared") {
            const std::string si = Attribute(f, "si").value();
            if (!text.empty()) {
                sharedFormulas_[si] = {row, column, text};
            } else {
                const auto master = sharedFormulas_.find(si);
                if (master == sharedFormulas_.end())
                    return;
                auto moved = ShiftFormula(master->second.text, row - master->second.row,
                                          column - master->second.column);
                if (!moved)
                    return;
                text = std::move(*moved);
            }
        }
        if (text.find_first_not_of(" \t\r\n") == std::string::npos)
            return;
        formulaCells_.push_back({workbook_.worksheetCount() - 1, CellRef{row, column},
                                 std::move(text), false, kind == "array"});
    }

    Workbook& workbook_;
    std::uint64_t streamedPartBytes_;
    XlsxDocument doc_;
    struct StreamedSheet {
        std::size_t index;  // in doc_.sheets
        std::unique_ptr<StreamedSheetRows> rows;
    };
    std::vector<StreamedSheet> streamed_;
    bool stringsStreamed_ = false;
    std::vector<Relationship> workbookRels_;
    mutable bool strictSeen_ = false;
    struct SharedFormula {
        std::int32_t row = 0, column = 0;
        std::string text;
    };
    std::map<std::string, SharedFormula> sharedFormulas_;  // the sheet's groups, by si
    std::vector<FormulaText> formulaCells_;
    std::vector<DefinedName> names_;
    bool fullCalcOnLoad_ = false;
};

}  // namespace

XlsxDocument ReadXlsxPackage(std::shared_ptr<zip::ZipPackage> package, Workbook& workbook,
                             std::uint64_t streamedPartBytes) {
    return PackageReader(std::move(package), workbook, streamedPartBytes).Read();
}

}  // namespace spreadsheet::xlsx
