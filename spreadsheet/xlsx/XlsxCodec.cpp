#include "spreadsheet/xlsx/XlsxCodec.h"

#include <algorithm>

#include "spreadsheet/core/NumberFormat.h"
#include "spreadsheet/xlsx/CellAddress.h"
#include "spreadsheet/xlsx/XlsxWriter.h"
#include "util/SafeSave.h"
#include "util/Tr.h"

namespace spreadsheet::xlsx {
namespace {

constexpr std::uint32_t kGeneralFormat = 0;
// Office refuses workbooks with more cell formats than this.
constexpr std::size_t kMaxCellStyles = 64000;

}  // namespace

CellLimits XlsxCodec::limits() const {
    return {kMaxRows, kMaxColumns};
}

std::uint32_t XlsxCodec::StyleCount() const {
    return doc_.styles.present ? static_cast<std::uint32_t>(doc_.styles.cellFormatIds.size()) : 1;
}

std::uint32_t XlsxCodec::FormatIdOf(std::uint32_t style) const {
    if (style < doc_.styles.cellFormatIds.size())
        return doc_.styles.cellFormatIds[style];
    const std::uint32_t count = StyleCount();
    const auto& added = doc_.styles.addedCellStyles;
    if (style >= count && style - count < added.size())
        return added[style - count].formatId;
    return kGeneralFormat;
}

NumberKind XlsxCodec::NumberKindOf(std::uint32_t style) const {
    return doc_.styles.formats.KindOf(FormatIdOf(style));
}

bool XlsxCodec::IsGeneralStyle(std::uint32_t style) const {
    return doc_.styles.formats.IsGeneral(FormatIdOf(style));
}

bool XlsxCodec::IsLockedStyle(std::uint32_t style) const {
    const auto& unlocked = doc_.styles.cellUnlocked;
    if (style >= unlocked.size()) {
        // An added style is its base's copy.
        const std::uint32_t count = StyleCount();
        const auto& added = doc_.styles.addedCellStyles;
        if (style < count || style - count >= added.size())
            return true;
        style = added[style - count].base;
    }
    return style >= unlocked.size() || !unlocked[style];
}

std::uint32_t XlsxCodec::StyleForNewCell(const Worksheet& sheet, std::int32_t row,
                                         std::int32_t column) const {
    for (const SheetLayout& layout : doc_.sheets)
        if (layout.sheet == &sheet)
            return layout.newCellStyles.StyleAt(row, column, 0);
    return 0;
}

std::uint32_t XlsxCodec::DateStyleFor(std::uint32_t style, DateTimeKind kind) {
    // A styles part without cell formats is too odd to extend: the number keeps its style.
    if (!doc_.styles.present && !doc_.layout.stylesPart.empty())
        return style;
    const std::uint32_t count = StyleCount();
    auto& added = doc_.styles.addedCellStyles;
    std::uint32_t base = style;
    if (base >= count)
        base = base - count < added.size() ? added[base - count].base : 0;
    std::uint32_t freeFrom = 0;
    for (std::uint32_t id : doc_.styles.cellFormatIds)
        freeFrom = std::max(freeFrom, id + 1);
    const std::uint32_t formatId = doc_.styles.formats.IdForWritten(kind, freeFrom);
    if (FormatIdOf(style) == formatId)
        return style;
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (added[i].base == base && added[i].formatId == formatId)
            return count + static_cast<std::uint32_t>(i);
    }
    if (count + added.size() >= kMaxCellStyles) {
        throw SpreadsheetError(
            util::Tr("xlsx", "the workbook has too many cell formats to add a date format"));
    }
    added.push_back({base, formatId});
    return count + static_cast<std::uint32_t>(added.size() - 1);
}

bool XlsxCodec::Unchanged(const Workbook& workbook) const {
    return !workbook.modified() && !doc_.styles.HasAdditions();
}

SharedStringIndexer& XlsxCodec::Strings(const Workbook& workbook) {
    if (!strings_) {
        workbook.strings().size();  // reads the rest of a table read as it is used
        strings_.emplace(doc_.sharedStrings->count);
    }
    return *strings_;
}

const std::string& XlsxCodec::UnchangedFileBytes() const {
    return wrapper_ ? fileBytes_ : doc_.package->bytes();
}

std::string XlsxCodec::SavedBytes(const Workbook& workbook) {
    if (Unchanged(workbook))
        return UnchangedFileBytes();
    std::string package = WriteXlsxPackage(workbook, doc_, Strings(workbook)).bytes;
    return wrapper_ ? wrapper_(package) : package;
}

void XlsxCodec::Save(const Workbook& workbook, util::Env& env) {
    if (Unchanged(workbook)) {
        util::WriteFileAtomically(env, workbook.path(), UnchangedFileBytes(),
                                  workbook.openedFile());
        return;
    }
    SavedPackage saved = WriteXlsxPackage(workbook, doc_, Strings(workbook));
    if (wrapper_) {
        std::string file = wrapper_(saved.bytes);
        util::WriteFileAtomically(env, workbook.path(), file, workbook.openedFile());
        fileBytes_ = std::move(file);
    } else {
        util::WriteFileAtomically(env, workbook.path(), saved.bytes, workbook.openedFile());
    }

    // The file now holds the saved package: later saves start from it.
    auto package = std::make_unique<zip::ZipPackage>(workbook.path(), std::move(saved.bytes));
    doc_.package = std::move(package);
    strings_ = std::move(saved.strings);
    strings_->Commit();
    doc_.layout.sharedStringsPart = saved.sharedStringsPart;
    if (saved.calcChainRemoved)
        doc_.layout.calcChainPart.clear();
    StyleTable& styles = doc_.styles;
    if (styles.HasAdditions()) {
        if (!styles.present) {
            styles.present = true;
            styles.cellFormatIds = {kGeneralFormat};
        }
        styles.cellUnlocked.resize(styles.cellFormatIds.size(), false);
        for (const auto& s : styles.addedCellStyles) {
            styles.cellFormatIds.push_back(s.formatId);
            styles.cellUnlocked.push_back(s.base < styles.cellUnlocked.size() &&
                                          styles.cellUnlocked[s.base]);
        }
        styles.addedCellStyles.clear();
        styles.formats.Commit();
        doc_.layout.stylesPart = saved.stylesPart;
    }
}

}  // namespace spreadsheet::xlsx
