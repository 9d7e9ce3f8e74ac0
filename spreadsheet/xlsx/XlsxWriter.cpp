// A save of the package: each changed part is made by its own writer (the sheets by
// SheetSplicer, the shared strings, the styles, the calculation chain, the content types and
// the relationships by theirs); every other entry of the zip is copied as it was.

#include "spreadsheet/xlsx/XlsxWriter.h"

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "spreadsheet/xlsx/CalcChainPart.h"
#include "spreadsheet/xlsx/ContentTypesPart.h"
#include "spreadsheet/xlsx/RelationshipsPart.h"
#include "spreadsheet/xlsx/SharedStringsPart.h"
#include "spreadsheet/xlsx/SheetSplicer.h"
#include "spreadsheet/xlsx/StylesPart.h"
#include "spreadsheet/xlsx/XmlPart.h"
#include "spreadsheet/zip/PartDeflater.h"

namespace spreadsheet::xlsx {
namespace {

// A part name beside the workbook part that the package does not use yet.
std::string FreePartName(const zip::ZipPackage& package, const std::string& workbookPart,
                         const std::string& fileName) {
    const std::string folder = FolderOf(workbookPart);
    std::string name = folder + fileName + ".xml";
    for (int n = 2; package.Has(name); ++n)
        name = folder + fileName + std::to_string(n) + ".xml";
    return name;
}

class PackageWriter {
  public:
    PackageWriter(const Workbook& workbook, const XlsxDocument& doc,
                  const SharedStringIndexer& strings)
        : workbook_(workbook),
          doc_(doc),
          strings_(workbook, *doc.sharedStrings, strings),
          ns_(NamespacesOf(doc.layout)) {}

    SavedPackage Write() {
        SavedPackage result;
        result.sharedStringsPart = doc_.layout.sharedStringsPart;
        result.stylesPart = doc_.layout.stylesPart;

        std::map<std::string, std::set<std::string>> overwrittenFormulas;  // sheetId -> cells
        for (const SheetLayout& layout : doc_.sheets) {
            if (!layout.sheet->modified() && !layout.sheet->recalculated())
                continue;
            const XmlPart xml(Label(layout.partName), doc_.package->Read(layout.partName), true);
            // A merge's sheet is the bulk of the package: it is compressed as it is made.
            zip::PartDeflater part;
            SpliceSheet(xml, *layout.sheet, strings_, overwrittenFormulas[layout.sheetId], part);
            changes_[layout.partName] = part.Finish();
        }

        if (strings_.anyAdded() || strings_.referenceDelta() != 0) {
            if (!doc_.layout.sharedStringsPart.empty()) {
                const XmlPart xml(Label(doc_.layout.sharedStringsPart),
                                  doc_.package->Read(doc_.layout.sharedStringsPart), true);
                zip::PartDeflater part;
                SpliceSharedStrings(xml, strings_, part);
                changes_[doc_.layout.sharedStringsPart] = part.Finish();
            } else if (strings_.anyAdded()) {
                result.sharedStringsPart =
                    FreePartName(*doc_.package, doc_.layout.workbookPart, "sharedStrings");
                zip::PartDeflater part;
                NewSharedStrings(ns_, strings_, part);
                changes_[result.sharedStringsPart] = part.Finish();
                AddPart(result.sharedStringsPart, kSharedStringsContentType, "sharedStrings");
            }
        }

        if (doc_.styles.HasAdditions()) {
            if (!doc_.layout.stylesPart.empty()) {
                const XmlPart xml(Label(doc_.layout.stylesPart),
                                  doc_.package->Read(doc_.layout.stylesPart), true);
                changes_[doc_.layout.stylesPart] = SpliceStyles(xml, doc_.styles);
            } else {
                result.stylesPart = FreePartName(*doc_.package, doc_.layout.workbookPart, "styles");
                changes_[result.stylesPart] = NewStyles(ns_, doc_.styles);
                AddPart(result.stylesPart, kStylesContentType, "styles");
            }
        }

        bool anyFormula = false;
        for (const auto& [sheet, cells] : overwrittenFormulas)
            anyFormula |= !cells.empty();
        if (anyFormula && !doc_.layout.calcChainPart.empty() &&
            doc_.package->Has(doc_.layout.calcChainPart)) {
            const XmlPart xml(Label(doc_.layout.calcChainPart),
                              doc_.package->Read(doc_.layout.calcChainPart), true);
            auto chain = SpliceCalcChain(xml, overwrittenFormulas);
            changes_[doc_.layout.calcChainPart] = chain;
            if (!chain) {
                RemovePart(doc_.layout.calcChainPart, "calcChain");
                result.calcChainRemoved = true;
            }
        }

        // Not one conditional expression: with the const bytes of the old package on one side
        // it would copy the new archive (the size of the whole file) instead of moving it.
        if (changes_.empty())
            result.bytes = doc_.package->bytes();
        else
            result.bytes = doc_.package->Rewrite(changes_);
        result.strings = std::move(strings_.indexer());
        return result;
    }

  private:
    std::string Label(const std::string& part) const {
        return workbook_.path() + " (" + part + ")";
    }

    // The current text of a part, with the changes of this save so far.
    std::unique_ptr<XmlPart> Current(const std::string& part) const {
        const auto it = changes_.find(part);
        std::string text;
        if (it == changes_.end() || !it->second)
            text = doc_.package->Read(part);
        else if (const auto* deflated = std::get_if<zip::DeflatedPart>(&*it->second))
            text = zip::InflatePart(*deflated);
        else
            text = std::get<std::string>(*it->second);
        return std::make_unique<XmlPart>(Label(part), std::move(text), true);
    }

    void AddPart(const std::string& part, const char* contentType, const char* relationshipKind) {
        const std::string types(kContentTypesPart);
        changes_[types] = AddOverride(*Current(types), part, contentType);
        changes_[doc_.layout.workbookRelsPart] =
            AddRelationship(*Current(doc_.layout.workbookRelsPart),
                            std::string(ns_.relationshipTypes) + relationshipKind,
                            RelativeTarget(doc_.layout.workbookPart, part));
    }

    void RemovePart(const std::string& part, const char* relationshipKind) {
        const std::string types(kContentTypesPart);
        changes_[types] = RemoveOverride(*Current(types), part);
        changes_[doc_.layout.workbookRelsPart] =
            RemoveRelationships(*Current(doc_.layout.workbookRelsPart), relationshipKind);
    }

    const Workbook& workbook_;
    const XlsxDocument& doc_;
    SharedStringsWriter strings_;
    const Namespaces& ns_;
    zip::PackageChanges changes_;
};

}  // namespace

SavedPackage WriteXlsxPackage(const Workbook& workbook, const XlsxDocument& document,
                              const SharedStringIndexer& strings) {
    return PackageWriter(workbook, document, strings).Write();
}

}  // namespace spreadsheet::xlsx
