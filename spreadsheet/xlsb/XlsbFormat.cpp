#include "spreadsheet/xlsb/XlsbFormat.h"

#include <map>
#include <optional>

#include <QtGlobal>

#include "spreadsheet/readonly/WorkbookBuilder.h"
#include "spreadsheet/readonly/XmlFile.h"
#include "spreadsheet/xlsb/Biff12Records.h"
#include "spreadsheet/xlsb/XlsbReader.h"
#include "spreadsheet/xlsx/RelationshipsPart.h"
#include "spreadsheet/zip/ZipPackage.h"
#include "util/Ascii.h"
#include "util/Tr.h"

namespace spreadsheet::xlsb {
namespace {

constexpr readonly::FileKind kBinaryWorkbook = {
    "Excel binary workbook (.xlsb)", QT_TRANSLATE_NOOP("spreadsheet", "an Excel binary workbook")};

constexpr std::string_view kBinaryPartSuffix = ".bin";
// Where Excel puts the main part; a package without relationships is looked at there.
constexpr std::string_view kDefaultWorkbookPart = "xl/workbook.bin";

struct Relationship {
    std::string kind;  // the type's last segment: "worksheet", "sharedStrings", ...
    std::string part;  // the target resolved to a part name
};
using Relationships = std::map<std::string, Relationship>;  // by id

// The relationships of `part`, none when it has no relationships part.
Relationships ReadRelationships(const zip::ZipPackage& package, const std::string& part,
                                const readonly::WorkbookBuilder& builder) {
    Relationships out;
    const std::string relsPart = xlsx::RelationshipsPartOf(part);
    if (!package.Has(relsPart))
        return out;
    const readonly::XmlFile xml(builder, package.Read(relsPart));
    for (pugi::xml_node node : xml.root().children()) {
        if (readonly::LocalNameOf(node.name()) != "Relationship")
            continue;
        // An external target (a linked file, a web address) is no part of this package.
        if (util::EqualsIgnoringAsciiCase(node.attribute("TargetMode").value(), "External"))
            continue;
        out[node.attribute("Id").value()] = {
            std::string(xlsx::RelationshipKind(node.attribute("Type").value())),
            xlsx::ResolvePartName(part, node.attribute("Target").value())};
    }
    return out;
}

bool EndsWithBin(const std::string& part) {
    return part.size() >= kBinaryPartSuffix.size() &&
           util::EqualsIgnoringAsciiCase(
               std::string_view(part).substr(part.size() - kBinaryPartSuffix.size()),
               kBinaryPartSuffix);
}

// The package's main part when it is a binary one, else nothing.
std::optional<std::string> BinaryWorkbookPart(const zip::ZipPackage& package,
                                              const readonly::WorkbookBuilder& builder) {
    for (const auto& [id, rel] : ReadRelationships(package, "", builder))
        if (rel.kind == "officeDocument")
            return EndsWithBin(rel.part) ? std::optional(rel.part) : std::nullopt;
    if (package.Has(kDefaultWorkbookPart))
        return std::string(kDefaultWorkbookPart);
    return std::nullopt;
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

class PackageReader {
  public:
    PackageReader(const std::string& path, std::string_view bytes)
        : builder_(path, kBinaryWorkbook), package_(Quoted(path), std::string(bytes)) {}

    std::unique_ptr<Workbook> Run() {
        const std::optional<std::string> main = BinaryWorkbookPart(package_, builder_);
        if (!main)
            builder_.Fail(util::Tr("xlsb",
                                   "is no binary workbook: its package has no binary "
                                   "workbook part")
                              .Str());
        const Relationships rels = ReadRelationships(package_, *main, builder_);
        const WorkbookPart book = InPart(*main, ReadWorkbookPart);
        builder_.workbook().setDate1904(book.date1904);

        std::vector<std::uint32_t> cellStyles;
        SheetContext context;
        context.cellStyles = &cellStyles;
        for (const auto& [id, rel] : rels) {
            if (rel.kind == "styles" && package_.Has(rel.part))
                cellStyles = InPart(rel.part, ReadCellStyles);
            if (rel.kind == "sharedStrings" && package_.Has(rel.part)) {
                context.firstSharedString =
                    static_cast<std::uint32_t>(builder_.workbook().strings().size());
                context.sharedStringCount = InPart(rel.part, [&](std::string_view data) {
                    return ReadSharedStrings(data, builder_);
                });
            }
        }
        for (const SheetEntry& entry : book.sheets) {
            // Chart, dialog and macro sheets are no worksheets: they hold no cells to merge.
            const auto rel = entry.relationshipId ? rels.find(*entry.relationshipId) : rels.end();
            if (rel == rels.end() || rel->second.kind != "worksheet")
                continue;
            Worksheet& sheet = builder_.AddSheet(entry.name, entry.visibility);
            InPart(rel->second.part, [&](std::string_view data) {
                ReadWorksheetPart(data, context, sheet, builder_);
                return 0;
            });
        }
        return builder_.Finish();
    }

  private:
    // Reads one part with `read`, giving a damaged part's reason with the file and the part.
    template <class Read>
    auto InPart(const std::string& part, Read&& read) -> decltype(read(std::string_view())) {
        const std::string data = package_.Read(part);
        try {
            return read(std::string_view(data));
        } catch (const DamagedPart& e) {
            builder_.Fail(util::Tr("xlsb", "damaged part %1: %2").Arg(part).Arg(e.what()).Str());
        }
    }

    readonly::WorkbookBuilder builder_;
    zip::ZipPackage package_;
};

}  // namespace

bool IsBinaryWorkbookPackage(std::string_view zipBytes) {
    // Entry names are stored as they are: a package without the suffix anywhere has no binary
    // part, and is not opened twice to learn that.
    if (zipBytes.find(kBinaryPartSuffix) == std::string_view::npos)
        return false;
    try {
        const readonly::WorkbookBuilder probe("package", kBinaryWorkbook);
        const zip::ZipPackage package("package", std::string(zipBytes));
        return BinaryWorkbookPart(package, probe).has_value();
    } catch (const SpreadsheetError&) {
        return false;  // the .xlsx reader says what is wrong with the package
    }
}

std::unique_ptr<Workbook> LoadXlsb(const std::string& path, std::string_view bytes) {
    PackageReader reader(path, bytes);
    return reader.Run();
}

}  // namespace spreadsheet::xlsb
